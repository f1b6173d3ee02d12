std::condition_variable left_for_now;

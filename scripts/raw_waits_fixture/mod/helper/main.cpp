std::condition_variable answered;

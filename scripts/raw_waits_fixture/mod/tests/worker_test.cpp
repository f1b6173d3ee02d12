std::condition_variable tests_may;

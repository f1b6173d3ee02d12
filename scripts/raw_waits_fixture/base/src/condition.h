// base/ itself holds the standard primitive.
std::condition_variable cv_;

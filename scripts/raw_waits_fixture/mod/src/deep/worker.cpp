#include <condition_variable>
// a comment may name std::condition_variable
std::condition_variable changed_;
std::condition_variable_any stopped_;

/*
 * Defines the shared success constant: a default ErrorCode with value 0.
 */
#include "ErrorCode/ErrorCode.hpp"

const ErrorCode ErrorCode::success;

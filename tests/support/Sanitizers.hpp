#pragma once

// Whether this build runs under ThreadSanitizer, for the few tests whose subject it changes
// (it defers asynchronous signals, and reports some misuses before the code under test can).
#if defined(__SANITIZE_THREAD__)
#define ZR2S_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZR2S_TSAN 1
#endif
#endif

// Whether this build runs under AddressSanitizer: GCC says so with
// __SANITIZE_ADDRESS__, clang through __has_feature. Tests that measure a
// process's memory skip the measure there (freed memory is held back on
// purpose) and leave the decision to the leak check at exit.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TAV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TAV_ADDRESS_SANITIZER
#define TAV_ADDRESS_SANITIZER 0
#endif

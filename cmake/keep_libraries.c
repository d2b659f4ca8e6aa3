/* Linked into every program of the sanitizer build (TAV_SANITIZE): shared
   libraries that SDL and Mesa open at run time stay loaded until exit. A
   library closed before LeakSanitizer runs leaves its leaks as "unknown
   module" frames, which no suppression can name; kept loaded, they match
   scripts/lsan.supp by library name like every other. */
#include <dlfcn.h>

int dlclose(void* handle) {
    (void)handle;
    return 0;
}

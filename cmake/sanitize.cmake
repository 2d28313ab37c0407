# SONIVARA_SANITIZE=address,undefined or =thread builds everything with those
# sanitizers. A report fails the test it comes from; the suppressions in
# tests/sanitizers/ only cover what the sanitizers cannot see into (Qt's and
# PulseAudio's own locking is not instrumented), never our own frames.
set(SONIVARA_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
set_property(CACHE SONIVARA_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

set(SONIVARA_SANITIZER_ENV "")
if(SONIVARA_SANITIZE STREQUAL "")
  return()
endif()
if(NOT SONIVARA_SANITIZE MATCHES "^(address|undefined|address,undefined|undefined,address|thread)$")
  message(FATAL_ERROR "SONIVARA_SANITIZE must be address,undefined or thread, not '${SONIVARA_SANITIZE}'")
endif()

add_compile_options(-fsanitize=${SONIVARA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_link_options(-fsanitize=${SONIVARA_SANITIZE})

# die_after_fork=0: QProcess starts the ffmpeg tool from a process with threads.
# ignore_noninstrumented_modules=1: what Qt's own threads do inside Qt (the
# QtTest watchdog waits on and destroys a QWaitCondition, joined by Qt's
# futex wait, which ThreadSanitizer cannot see) is not reported as a race;
# accesses from our instrumented code are still checked.
set(_supp ${PROJECT_SOURCE_DIR}/tests/sanitizers)
if(SONIVARA_SANITIZE STREQUAL "thread")
  list(APPEND SONIVARA_SANITIZER_ENV
    "TSAN_OPTIONS=suppressions=${_supp}/tsan.supp:second_deadlock_stack=1:history_size=4:die_after_fork=0:ignore_noninstrumented_modules=1")
else()
  list(APPEND SONIVARA_SANITIZER_ENV
    "ASAN_OPTIONS=detect_stack_use_after_return=1:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=${_supp}/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# Sanitizers for every target of ours, from one place: VASK_SANITIZE is address (with UBSan),
# thread, fuzzer (libFuzzer with ASan and UBSan; clang only) or empty.
set(VASK_SANITIZE "" CACHE STRING "Sanitizers to build with: address, thread, fuzzer or empty")

function(vask_enable_sanitizers target)
  if(VASK_SANITIZE STREQUAL "address" OR VASK_SANITIZE STREQUAL "fuzzer")
    set(flags -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  elseif(VASK_SANITIZE STREQUAL "thread")
    set(flags -fsanitize=thread -fno-omit-frame-pointer)
  else()
    return()
  endif()
  if(VASK_SANITIZE STREQUAL "fuzzer")
    # Libraries get the coverage hooks; only fuzz targets link libFuzzer's main.
    list(APPEND flags -fsanitize=fuzzer-no-link)
  endif()
  target_compile_options(${target} PRIVATE ${flags})
  target_link_options(${target} PRIVATE ${flags})
endfunction()

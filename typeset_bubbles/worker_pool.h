// Helper threads shared by the whole process. They are started on first use
// and live until the program ends, so what they keep per thread (scratch
// buffers, loaded font faces) is made once rather than on every call: on these
// machines fresh memory costs far more than the work done in it.
#pragma once

#include <cstddef>
#include <functional>

namespace typeset {

// Runs fn(0) .. fn(n - 1), each exactly once, on at most `threads` threads:
// the calling thread and up to threads - 1 helpers. Indices are handed out in
// increasing order. Returns when every call has returned; if calls threw, the
// other indices still ran and the first exception caught is rethrown then.
// May be called from inside fn; the caller then does whatever no helper is
// free to take.
void parallel_for(size_t n, unsigned threads, const std::function<void(size_t)>& fn);

}  // namespace typeset

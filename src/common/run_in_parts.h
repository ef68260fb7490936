#pragma once
// Long lists split over the cores: one part per thread, results joined in
// list order by the caller.
#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <type_traits>
#include <vector>

namespace tandrel {

// How many parts RunInParts makes of count items: one per perPart items, at
// least one, at most one per core and never more than four.
inline std::size_t PartCount(std::size_t count, std::size_t perPart) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / std::max<std::size_t>(1, perPart), 1, std::min<std::size_t>(cores, 4));
}

// Splits [0, count) into PartCount(count, perPart) ranges of near-equal size
// and calls fn(begin, end) for each, the first on the calling thread and the
// others on threads of their own, and returns once all have finished: the
// results in part order (nothing when fn returns void). fn must only read
// shared state. An exception thrown by a part reaches the caller, after
// every part has finished.
template <typename Fn>
auto RunInParts(std::size_t count, std::size_t perPart, const Fn& fn) {
    using Result = std::invoke_result_t<const Fn&, std::size_t, std::size_t>;
    constexpr bool kVoid = std::is_void_v<Result>;
    const std::size_t parts = PartCount(count, perPart);
    std::vector<std::conditional_t<kVoid, char, Result>> results(kVoid ? 0 : parts);
    std::vector<std::exception_ptr> errors(parts);
    auto run = [&](std::size_t part) {
        try {
            const std::size_t begin = count / parts * part + count % parts * part / parts;
            const std::size_t end = count / parts * (part + 1) + count % parts * (part + 1) / parts;
            if constexpr (kVoid) {
                fn(begin, end);
            } else {
                results[part] = fn(begin, end);
            }
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(parts);
    for (std::size_t part = 1; part < parts; ++part) {
        try {
            workers.emplace_back(run, part);
        } catch (...) {
            run(part);  // no thread to be had: the part runs here
        }
    }
    run(0);
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
    if constexpr (!kVoid) return results;
}

}  // namespace tandrel

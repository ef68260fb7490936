#pragma once
// The random shape of shared/bench/make_tree.py's trees, for benchmarks that
// build such a tree without files (in memory or as a snapshot): realistic
// names, long-tailed sizes, about 40 files per folder. Deterministic per seed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace tandrel::bench {

inline const char* const kTreeWords[] = {
    "report",  "Photo", "backup",    "data", "Projekt", "notes", "IMG",  "invoice", "draft",  "final",
    "archive", "music", "Video",     "log",  "build",   "cache", "src",  "lib",     "test",   "résumé",
    "naïve",   "日本",  "Übersicht", "old",  "new",     "copy",  "temp", "docs",    "readme", "misc"};
inline const char* const kTreeExts[] = {".txt", ".jpg", ".png", ".mp3", ".pdf",  ".docx", ".cpp", ".h",
                                        ".log", ".zip", ".iso", ".mkv", ".json", ".csv",  ".dat", ""};

class TreeShape {
public:
    explicit TreeShape(std::uint64_t seed) : rng_(seed) {}

    double Uniform() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
    std::int64_t Between(std::int64_t a, std::int64_t b) {
        return std::uniform_int_distribution<std::int64_t>(a, b)(rng_);
    }
    const char* Word() { return kTreeWords[Between(0, std::size(kTreeWords) - 1)]; }
    std::string Ext() { return kTreeExts[Between(0, std::size(kTreeExts) - 1)]; }

    // "report_12", "data notes 12", "IMG-2011-00012" or "log12".
    std::string Name(std::int64_t i) {
        const std::string w = Word();
        const double style = Uniform();
        if (style < 0.3) return w + "_" + std::to_string(i);
        if (style < 0.5) return w + " " + Word() + " " + std::to_string(i);
        if (style < 0.7) {
            char digits[32];
            std::snprintf(digits, sizeof digits, "-%lld-%05lld", static_cast<long long>(Between(1990, 2026)),
                          static_cast<long long>(i));
            return w + digits;
        }
        return w + std::to_string(i);
    }

    // Mostly small, a long tail up to 8 GiB, one in twenty empty.
    std::int64_t Size() {
        const double r = Uniform();
        if (r < 0.05) return 0;
        if (r < 0.70) return Between(1, 16 << 10);
        if (r < 0.95) return Between(16 << 10, 4 << 20);
        if (r < 0.995) return Between(std::int64_t(4) << 20, std::int64_t(512) << 20);
        return Between(std::int64_t(512) << 20, std::int64_t(8) << 30);
    }

    std::int64_t FilesInFolder(double perDir) {
        return std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::exponential_distribution<double>(1.0 / perDir)(rng_)));
    }

private:
    std::mt19937_64 rng_;
};

}  // namespace tandrel::bench

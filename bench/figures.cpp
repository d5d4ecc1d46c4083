// The runners' shared figure arithmetic and formatting.
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Takes a copy, so sorting leaves the caller's order alone. For 10, 20, 30, 40 and q = 0.9 the
// position is 2.7, giving 30 + 10 * 0.7 = 37. At q = 1 `above` is held to the last index.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(position);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

std::string FormatFigure(double value) {
    char text[32];
    std::snprintf(text, sizeof text,
                  value >= 100  ? "%.0f"
                  : value >= 10 ? "%.1f"
                  : value >= 1  ? "%.2f"
                                : "%.3f",
                  value);
    return text;
}

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

std::string AbsolutePath(const char* path) {
    // realpath allocates its result, which is freed once copied.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return "";
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

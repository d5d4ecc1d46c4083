// What the end-to-end runners share in making their figures and reading their arguments: a
// quantile of the runs' values, a figure printed to the digits it merits, nanoseconds as
// milliseconds, a path made absolute (the program runs in "/").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The q-quantile (0 to 1) of `values`, interpolated between neighbours; 0 when there are none.
double Quantile(std::vector<double> values, double q);

// Three significant digits, or whole numbers from 100 on.
std::string FormatFigure(double value);

double Ms(std::int64_t ns);

// "" when the path does not exist.
std::string AbsolutePath(const char* path);

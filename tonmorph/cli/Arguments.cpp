/*
 * Parsers and checks for option values shared by the command-line programs; each reports failure
 * by returning false or a reason, so a caller can turn any failure into a usage complaint.
 */
#include "tonmorph/cli/Arguments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tonmorph/cli/EffectCatalog.h"

namespace cli {

bool ParseNumber(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    *out = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so requiring that to be the terminating
    // null rejects trailing text such as "5ms"; isfinite rejects "inf" and "nan".
    return end != nullptr && *end == '\0' && std::isfinite(*out);
}

bool ParseList(const std::string& text, std::vector<double>* out) {
    out->clear();
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        double v = 0;
        // An empty item, as in "1,,2" or a trailing comma, fails through ParseNumber, and the
        // items read before the failure stay in *out.
        if (!ParseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                         &v))
            return false;
        out->push_back(v);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool ParseRange(const std::string& text, int32_t* from, int32_t* to) {
    // The search starts at index 1 so a leading minus is not taken for the separator: "-5-10"
    // reads START as -5 and fails a < 0, while "100-250" gives 100 and 250.
    const size_t dash = text.find('-', 1);
    double a = 0, b = 0;
    if (dash == std::string::npos || !ParseNumber(text.substr(0, dash), &a) ||
        !ParseNumber(text.substr(dash + 1), &b) || a < 0 || b < a || b > 2147483647.0) {
        return false;
    }
    *from = static_cast<int32_t>(a);
    *to = static_cast<int32_t>(b);
    return true;
}

bool IsReadableFile(const std::string& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = "it is a directory";
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

std::string UnknownEffect(const std::string& text) {
    return "unknown effect '" + text + "'; the effects are 1..23: " + EffectNames();
}

}  // namespace cli

#pragma once
// Another library's table and runner, under the same names: the linker merges their inline members.
#include <QString>
#include <vector>

struct TransientTable {
    QString title;
    std::vector<double> times;
};

class Runner {
public:
    struct Hooks {
        double limit = 0;
    };
};

inline int Parse(const QString& s, int* at = nullptr) { return at ? *at : int(s.size()); }

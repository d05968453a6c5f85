#pragma once
// One library's table and runner.
#include <QString>
#include <vector>

struct TransientTable {
    std::vector<int> rows;
    QString name;
};

class Runner {
public:
    struct Hooks {
        int steps = 0;
    };
};

inline int Parse(const QString& text, int* pos) { return int(text.size()) + *pos; }

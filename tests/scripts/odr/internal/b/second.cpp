// The same names as first.cpp, each where it cannot clash.
namespace {
struct Local {
    double d = 0;
};
double Helper(double x) { return x * 2; }
} // namespace

static double Twice(double x) { return 2 * x; }

namespace switching {
struct Table {
    double times = 0;
};
} // namespace switching

int Convert(const char* text) { return text ? 1 : 0; }

int UseOther()
{
    struct Inner {
        double c = 2;
    };
    return int(Inner{}.c + Local{}.d + Helper(1) + Twice(2));
}

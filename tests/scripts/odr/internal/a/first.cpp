// Names of internal linkage, in namespaces of their own, or overloads: one definition each.
namespace {
struct Local {
    int a = 0;
};
int Helper(int x) { return x + 1; }
} // namespace

static int Twice(int x) { return 2 * x; }

namespace transients {
struct Table {
    int rows = 0;
};
} // namespace transients

int Convert(int x) { return x; }
int Convert(double x) { return int(x); }

struct Value {
    int Get() { return v; }
    int v = 0;
};

int UseLocal()
{
    struct Inner {
        int b = 1;
    };
    return Inner{}.b + Local{}.a + Helper(1) + Twice(2);
}

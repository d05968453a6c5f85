// One definition per name and program.
//
// Two definitions of one class, or of one inline function or variable, that reach one program are
// merged by the linker without a word: the inline members and implicit destructors of one are used for
// the objects of the other, and the program fails at run time far from the cause. This check reads the
// sources of one program and lists every name that has external linkage and more than one definition.
//
//   odrcheck --program DIR... [--each DIR...]
//
// The folders after --program, with their sub-folders, make one program. The sources directly in each
// folder after --each are checked as one more program together with the --program folders (a test
// program with the libraries it links). Exit code
// 1 and one line a clash when a name is defined twice, 0 when every name is defined once, 2 on a usage
// error.
//
// The reader is a tokenizer with a scope stack, not a compiler: it knows namespaces (named, unnamed,
// inline), classes, structs and unions, function bodies and initialiser braces. It records
//  - every class, struct or union defined at namespace or class scope outside an unnamed namespace;
//  - every function defined at namespace scope that is not static and not in an unnamed namespace,
//    by its qualified name and the types of its parameters;
//  - every inline variable at namespace scope.
// Preprocessor lines are skipped, so two definitions under opposite #if branches would count as a
// clash: the sources have none.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace odrcheck {

struct Token {
    std::string text;
    int line = 0;
    bool ident = false;
};

// Comments, string and character literals and preprocessor lines removed; literals leave "" so that
// `extern "C"` still reads as two tokens.
std::vector<Token> Tokenize(const std::string& src)
{
    std::vector<Token> out;
    const size_t n = src.size();
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    auto isIdStart = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
    auto isId = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    while (i < n) {
        const char c = src[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {   // a preprocessor line, with its continuations
            while (i < n && src[i] != '\n') {
                if (src[i] == '\\' && i + 1 < n && src[i + 1] == '\n') {
                    ++line;
                    i += 2;
                    continue;
                }
                if (src[i] == '/' && i + 1 < n && src[i + 1] == '*') {   // a comment may span lines
                    i += 2;
                    while (i + 1 < n && !(src[i] == '*' && src[i + 1] == '/')) {
                        if (src[i] == '\n') ++line;
                        ++i;
                    }
                    i += 2;
                    continue;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(src[i] == '*' && src[i + 1] == '/')) {
                if (src[i] == '\n') ++line;
                ++i;
            }
            i += 2;
            continue;
        }
        // Raw strings: R"delim( ... )delim", with any encoding prefix.
        if (c == 'R' || ((c == 'u' || c == 'U' || c == 'L') && i + 1 < n)) {
            size_t p = i;
            if (src[p] == 'u' && p + 1 < n && src[p + 1] == '8') p += 2;
            else if (src[p] != 'R') ++p;
            if (p + 1 < n && src[p] == 'R' && src[p + 1] == '"' && (p == i || !isId(src[i - 1]) || true)) {
                const size_t open = src.find('(', p + 2);
                if (open != std::string::npos) {
                    const std::string delim = ")" + src.substr(p + 2, open - p - 2) + "\"";
                    const size_t close = src.find(delim, open);
                    const size_t end = close == std::string::npos ? n : close + delim.size();
                    for (size_t k = i; k < end; ++k)
                        if (src[k] == '\n') ++line;
                    out.push_back({"\"\"", line, false});
                    i = end;
                    continue;
                }
            }
        }
        if (c == '"' || c == '\'') {
            const char q = c;
            ++i;
            while (i < n && src[i] != q) {
                if (src[i] == '\\') ++i;
                else if (src[i] == '\n') ++line;
                ++i;
            }
            ++i;
            out.push_back({q == '"' ? "\"\"" : "''", line, false});
            continue;
        }
        if (isIdStart(c)) {
            size_t j = i;
            while (j < n && isId(src[j])) ++j;
            out.push_back({src.substr(i, j - i), line, true});
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < n && (isId(src[j]) || src[j] == '.' || src[j] == '\'')) ++j;
            out.push_back({src.substr(i, j - i), line, false});
            i = j;
            continue;
        }
        if (c == ':' && i + 1 < n && src[i + 1] == ':') {
            out.push_back({"::", line, false});
            i += 2;
            continue;
        }
        if (c == '-' && i + 1 < n && src[i + 1] == '>') {
            out.push_back({"->", line, false});
            i += 2;
            continue;
        }
        out.push_back({std::string(1, c), line, false});
        ++i;
    }
    return out;
}

enum class ScopeKind { Namespace, Class, Body };

struct Scope {
    ScopeKind kind = ScopeKind::Body;
    std::string name;        // qualified part this scope adds ("" for unnamed or transparent)
    bool internal = false;   // an unnamed namespace, or anything inside one
    std::vector<Token> savedHead;   // the statement this brace interrupted (initialisers)
    bool restoreHead = false;
};

struct Definition {
    std::string key;
    std::string where;   // file:line
};

const std::set<std::string> kTypeWords = {
    "const", "volatile", "unsigned", "signed", "int", "char", "short", "long", "double", "float", "bool",
    "void", "auto", "wchar_t", "char16_t", "char32_t", "char8_t", "struct", "class", "enum", "typename"};

std::string Join(const std::vector<Token>& t, size_t from, size_t to)
{
    std::string s;
    for (size_t k = from; k < to && k < t.size(); ++k) {
        if (!s.empty() && (t[k].ident || std::isdigit(static_cast<unsigned char>(t[k].text[0]))) &&
            (std::isalnum(static_cast<unsigned char>(s.back())) || s.back() == '_'))
            s += ' ';
        s += t[k].text;
    }
    return s;
}

// The parameter types of a parenthesised list (names and default values left out).
std::string ParameterTypes(const std::vector<Token>& t, size_t open, size_t close)
{
    std::vector<std::string> params;
    std::vector<Token> cur;
    int depth = 0;
    auto flush = [&]() {
        // Drop a default value.
        size_t end = cur.size();
        int d = 0;
        for (size_t k = 0; k < cur.size(); ++k) {
            const std::string& x = cur[k].text;
            if (x == "(" || x == "<" || x == "[" || x == "{") ++d;
            else if (x == ")" || x == ">" || x == "]" || x == "}") --d;
            else if (x == "=" && d == 0) {
                end = k;
                break;
            }
        }
        cur.resize(end);
        // Drop the parameter's name: a last identifier after a type.
        if (cur.size() >= 2 && cur.back().ident && !kTypeWords.count(cur.back().text) &&
            cur[cur.size() - 2].text != "::")
            cur.pop_back();
        if (!cur.empty()) params.push_back(Join(cur, 0, cur.size()));
        cur.clear();
    };
    for (size_t k = open + 1; k < close; ++k) {
        const std::string& x = t[k].text;
        if (x == "(" || x == "<" || x == "[" || x == "{") ++depth;
        else if (x == ")" || x == ">" || x == "]" || x == "}") --depth;
        if (x == "," && depth == 0) {
            flush();
            continue;
        }
        cur.push_back(t[k]);
    }
    flush();
    std::string s;
    for (const std::string& p : params) s += (s.empty() ? "" : ", ") + p;
    return "(" + s + ")";
}

class Reader {
public:
    Reader(const std::string& file, std::vector<Definition>& defs) : file_(file), defs_(defs) {}

    void Read(const std::vector<Token>& tokens)
    {
        stack_.push_back({ScopeKind::Namespace, "", false, {}, false});
        std::vector<Token> head;
        for (const Token& tok : tokens) {
            if (tok.text == ";") {
                Statement(head);
                head.clear();
            } else if (tok.text == "{") {
                Scope s = Open(head);
                if (s.restoreHead) s.savedHead = head;
                stack_.push_back(s);
                head.clear();
            } else if (tok.text == "}") {
                if (stack_.size() > 1) {
                    Scope s = stack_.back();
                    stack_.pop_back();
                    head = s.restoreHead ? s.savedHead : std::vector<Token>{};
                    if (s.restoreHead) head.push_back({"{}", tok.line, false});
                } else {
                    head.clear();
                }
            } else {
                head.push_back(tok);
            }
        }
    }

private:
    bool Internal() const { return stack_.back().internal; }
    bool AtNamespaceScope() const { return stack_.back().kind == ScopeKind::Namespace; }
    bool AtDeclarationScope() const { return stack_.back().kind != ScopeKind::Body; }

    std::string Qualifier() const
    {
        std::string q;
        for (const Scope& s : stack_)
            if (!s.name.empty()) q += s.name + "::";
        return q;
    }

    void Record(const std::string& key, int line)
    {
        defs_.push_back({Qualifier() + key, file_ + ":" + std::to_string(line)});
    }

    // An inline variable at namespace scope ends its statement here.
    void Statement(const std::vector<Token>& head)
    {
        if (!AtNamespaceScope() || Internal() || head.empty()) return;
        bool isInline = false;
        size_t nameAt = std::string::npos;
        int depth = 0;
        for (size_t k = 0; k < head.size(); ++k) {
            const std::string& x = head[k].text;
            if (x == "(" || x == "<" || x == "[") ++depth;
            else if (x == ")" || x == ">" || x == "]") --depth;
            if (depth != 0) continue;
            if (x == "inline") isInline = true;
            if (x == "(" ) return;   // a function declaration
            if (x == "=" || x == "{}" || x == "[") break;
            if (head[k].ident) nameAt = k;
        }
        if (!isInline || nameAt == std::string::npos) return;
        if (head.front().text == "namespace" || head.front().text == "using" || head.front().text == "typedef")
            return;
        Record(head[nameAt].text, head[nameAt].line);
    }

    Scope Open(const std::vector<Token>& head)
    {
        const bool internal = Internal();
        Scope body{ScopeKind::Body, "", internal, {}, false};
        if (head.empty()) return body;
        // extern "C" { ... }
        if (head.size() == 2 && head[0].text == "extern" && head[1].text == "\"\"")
            return {ScopeKind::Namespace, "", internal, {}, false};
        // namespace [a[::b]] {
        size_t k = 0;
        if (head[k].text == "inline" && head.size() > 1) ++k;
        if (head[k].text == "namespace") {
            std::string name = Join(head, k + 1, head.size());
            if (name.empty()) return {ScopeKind::Namespace, "", true, {}, false};
            return {ScopeKind::Namespace, name, internal, {}, false};
        }
        if (!AtDeclarationScope()) return body;
        // An initialiser: `= {`, or `Type name{` at namespace scope; the statement goes on after it.
        int depth = 0;
        for (const Token& t : head) {
            if (t.text == "(" || t.text == "[") ++depth;
            else if (t.text == ")" || t.text == "]") --depth;
            else if (t.text == "=" && depth == 0) return {ScopeKind::Body, "", internal, {}, true};
        }
        // class/struct/union Name [<args>] [final] [: bases] {
        size_t kw = std::string::npos;
        depth = 0;
        for (size_t j = 0; j < head.size(); ++j) {
            const std::string& x = head[j].text;
            if (x == "(" ) ++depth;
            else if (x == ")") --depth;
            else if (depth == 0 && (x == "class" || x == "struct" || x == "union") &&
                     !(j > 0 && head[j - 1].text == "enum"))
                kw = j;
        }
        if (kw != std::string::npos) {
            size_t j = kw + 1;
            // attributes and export macros before the name: take the last identifier before `<`, `:`,
            // `final` or the end.
            std::string name;
            int nameLine = head[kw].line;
            while (j < head.size()) {
                const std::string& x = head[j].text;
                if (x == ":" || x == "final") break;
                if (x == "(") { name.clear(); j = head.size() + 1; break; }   // not a class head
                if (x == "<") {   // specialisation arguments are part of the name
                    int d = 0;
                    size_t s = j;
                    for (; j < head.size(); ++j) {
                        if (head[j].text == "<") ++d;
                        else if (head[j].text == ">") {
                            if (--d == 0) break;
                        }
                    }
                    name += Join(head, s, j + 1);
                    ++j;
                    continue;
                }
                if (head[j].ident || x == "::") {
                    if (head[j].ident && !name.empty() && name.back() != ':') name.clear();
                    name += x;
                    nameLine = head[j].line;
                }
                ++j;
            }
            if (j <= head.size()) {
                if (name.empty()) return {ScopeKind::Class, "", internal, {}, false};   // unnamed
                if (!internal) Record(name, nameLine);
                return {ScopeKind::Class, name, internal, {}, false};
            }
        }
        bool isEnum = false;
        for (const Token& t : head)
            if (t.text == "enum") isEnum = true;
        if (isEnum) return body;
        if (!AtNamespaceScope()) return body;   // a member function's body: its class is recorded
        // A function definition: the last top-level parameter list whose name comes before it.
        size_t open = std::string::npos, close = std::string::npos;
        depth = 0;
        size_t start = 0;
        for (size_t j = 0; j < head.size(); ++j) {
            const std::string& x = head[j].text;
            if (x == "(") {
                if (depth == 0) start = j;
                ++depth;
            } else if (x == ")") {
                if (--depth == 0 && start > 0) {
                    const std::string& before = head[start - 1].text;
                    if (before != "noexcept" && before != "decltype" && before != "alignas" && before != "throw" &&
                        before != "__attribute__") {
                        open = start;
                        close = j;
                    }
                }
            } else if (depth == 0 && x == ":" && open != std::string::npos) {
                break;   // a constructor's initialiser list
            }
        }
        if (open == std::string::npos) return body;
        bool isStatic = false;
        for (size_t j = 0; j < open; ++j)
            if (head[j].text == "static") isStatic = true;
        if (isStatic || internal) return body;
        // The name: `operator...` or a qualified identifier before the list.
        size_t nameStart = open;
        for (size_t j = 0; j < open; ++j)
            if (head[j].text == "operator") nameStart = j;
        if (nameStart != open)   // its class: `Type::operator...`
            while (nameStart >= 2 && head[nameStart - 1].text == "::" && head[nameStart - 2].ident) nameStart -= 2;
        if (nameStart == open) {
            size_t j = open;
            while (j > 0 && (head[j - 1].ident || head[j - 1].text == "::" || head[j - 1].text == "~")) {
                --j;
                if (head[j].ident && j > 0 && head[j - 1].ident) break;
            }
            nameStart = j;
        }
        if (nameStart == open) return body;
        // Test macros name their case in their arguments: keep the whole list.
        const std::string name = Join(head, nameStart, open);
        std::string qualifiers;   // a member's const and reference qualifiers make another overload
        for (size_t j = close + 1; j < head.size(); ++j)
            if (head[j].text == "const" || head[j].text == "&" || head[j].text == "&&") qualifiers += " " + head[j].text;
        Record(name + ParameterTypes(head, open, close) + qualifiers, head[nameStart].line);
        return body;
    }

    std::string file_;
    std::vector<Definition>& defs_;
    std::vector<Scope> stack_;
};

void ReadFolder(const fs::path& dir, bool recursive, std::map<std::string, std::vector<Definition>>& cache,
                std::vector<Definition>& defs)
{
    const std::string key = fs::weakly_canonical(dir).string() + (recursive ? "/**" : "/*");
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::vector<Definition> found;
        std::vector<fs::path> files;
        auto take = [&files](const fs::directory_entry& e) {
            const std::string ext = e.path().extension().string();
            // A main.cpp is a program's own entry point, never part of a library another program links.
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".hpp") && e.path().filename() != "main.cpp")
                files.push_back(e.path());
        };
        if (fs::is_directory(dir)) {
            if (recursive)
                for (const auto& e : fs::recursive_directory_iterator(dir)) take(e);
            else
                for (const auto& e : fs::directory_iterator(dir)) take(e);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::ifstream in(f, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            Reader r(f.string(), found);
            r.Read(Tokenize(ss.str()));
        }
        it = cache.emplace(key, std::move(found)).first;
    }
    defs.insert(defs.end(), it->second.begin(), it->second.end());
}

int Check(const std::string& program, const std::vector<Definition>& defs)
{
    std::map<std::string, std::vector<std::string>> byKey;
    for (const Definition& d : defs) byKey[d.key].push_back(d.where);
    int clashes = 0;
    for (auto& [key, places] : byKey) {
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        if (places.size() < 2) continue;
        ++clashes;
        std::printf("%s: `%s` is defined %zu times:", program.c_str(), key.c_str(), places.size());
        for (const std::string& p : places) std::printf(" %s", p.c_str());
        std::printf("\n");
    }
    return clashes;
}

} // namespace odrcheck

int main(int argc, char** argv)
{
    using namespace odrcheck;
    std::vector<fs::path> program, each;
    std::vector<fs::path>* into = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--program") into = &program;
        else if (a == "--each") into = &each;
        else if (into) into->push_back(a);
        else {
            std::fprintf(stderr, "usage: odrcheck --program DIR... [--each DIR...]\n");
            return 2;
        }
    }
    if (program.empty()) {
        std::fprintf(stderr, "usage: odrcheck --program DIR... [--each DIR...]\n");
        return 2;
    }
    std::map<std::string, std::vector<Definition>> cache;
    std::vector<Definition> base;
    for (const fs::path& d : program) ReadFolder(d, true, cache, base);
    int clashes = Check("program", base);
    for (const fs::path& d : each) {
        std::vector<Definition> defs = base;
        std::vector<Definition> own;
        ReadFolder(d, false, cache, own);
        // Only clashes that involve the folder's own definitions: the base's were listed once.
        std::set<std::string> ownKeys;
        for (const Definition& o : own) ownKeys.insert(o.key);
        defs.insert(defs.end(), own.begin(), own.end());
        std::vector<Definition> relevant;
        for (const Definition& x : defs)
            if (ownKeys.count(x.key)) relevant.push_back(x);
        clashes += Check(d.string(), relevant);
    }
    if (clashes) std::printf("%d name(s) defined more than once\n", clashes);
    return clashes ? 1 : 0;
}

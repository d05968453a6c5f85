// A fixture of the check: a reply's text taken as it came and read as a number by a window.
bool Interval(float& v) { return TryReplySingle(AskSource(0, QStringLiteral("sens:swe:tint?"), 2).AsItCame(), v); }

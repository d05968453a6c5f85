// A fixture of the check: a call of the leading-number reader in a file not on the list.
double Width(const QString& text) { return LeadingNumber(text); }

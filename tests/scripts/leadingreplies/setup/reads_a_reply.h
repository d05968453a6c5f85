// A fixture of the check: a reply read by its leading number, and a call in a file not on the list.
double Frequency() { return LeadingNumber(QueryCommand(0, QStringLiteral("freq?"), 2)); }
double Limit(const QString& reply) { return LeadingNumber(reply); }

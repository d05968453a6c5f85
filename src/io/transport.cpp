/*
 * Answers whether input must stay unread, by asking whether this link still owes replies.
 */
#include "io/transport.h"

#include "io/owedreply.h"

bool Transport::InputHeld() const { return LinkOwesReplies(*this); }

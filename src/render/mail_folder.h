#pragma once
// The body of a mail folder's page: for every message a header table
// (subject, sender, date) and the body in a blockquote, quotes coloured.

#include <string_view>

#include "convert/output_text.h"

namespace tarvenlok {

void renderMailFolder(std::string_view input, OutputText& out);

}  // namespace tarvenlok

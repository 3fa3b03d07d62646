#pragma once
// The body of a chat channel log's page: talk lines as spans in the
// speaker's style class, join/nick/leave/topic notices as Japanese sentences.

#include <string_view>

#include "convert/output_text.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {

void renderChatLog(std::string_view input, OutputText& out, const SpeakerDirectory& speakers);

}  // namespace tarvenlok

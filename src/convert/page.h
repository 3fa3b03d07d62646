#pragma once
// One input's bytes to one page's bytes: kind recognition, the page frame
// around the renderers' body. Files are the driver's business, not this.

#include <string>
#include <string_view>

#include "convert/output_text.h"
#include "speakers/speaker_directory.h"

namespace tarvenlok {

enum class InputKind { chatLog, mailFolder, neither };

InputKind recognizeKind(std::string_view input);

void appendPageHead(OutputText& out, std::string_view title);
void appendPageTail(OutputText& out);

// Renders the whole page for `input` into `page`; returns the kind, and
// leaves `page` empty for an input of neither kind. `title` is the input's
// path as the driver names it.
InputKind renderPage(std::string_view title, std::string_view input,
                     const SpeakerDirectory& speakers, std::string& page);

// NUL bytes are dropped from a text as it is read, so that one stray NUL
// cannot hide the rest of a log.
void removeNulBytes(std::string& text);

}  // namespace tarvenlok

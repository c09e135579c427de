/*
 * Answers one debug-protocol request per call. handleRequest checks the braces and picks the
 * request by its text, then the matching handler appends "(...)" items to output_, which is
 * returned. input_, output_ and request_ are reset on each call, so a server answers one request
 * at a time. Without a registered board, identify answers "(ERR00)"; the other requests that need
 * a board answer an empty string, or "(ERR00)" for read and write arguments that do not parse.
 */
#include "protocols/debug/DebugProtocolServer.hpp"

#include <cstdio>
#include <cstring>

#include "protocols/debug/DebugProtocolBoard.hpp"

namespace {

constexpr int maxCards = 100;
constexpr int maxChips = 100;

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

String DebugProtocolServer::handleRequest(const String& text)
{
    input_.clear();
    output_.clear();
    request_ = 0;

    const size_t length = text.length();
    // The shortest accepted request has three characters, such as "{I}".
    if (length < 3 || text[0] != '{' || text[length - 1] != '}') {
        return String("(ERR00)");
    }
    input_ = text.substring(1, length - 2);
    const char* in = input_.c_str();

    // The first four requests must match exactly, the others only by their opening "!XX(".
    if (strcmp(in, "PING") == 0) {
        request_ = 1;
    } else if (strcmp(in, "I") == 0) {
        request_ = 2;
    } else if (strcmp(in, "IS") == 0) {
        request_ = 3;
    } else if (strcmp(in, "!FW") == 0) {
        request_ = 4;
    } else if (strncmp(in, "!IC(", 4) == 0) {
        request_ = 5;
    } else if (strncmp(in, "!RD(", 4) == 0) {
        request_ = 6;
    } else if (strncmp(in, "!WR(", 4) == 0) {
        request_ = 7;
    } else {
        return String("(ERR00)");
    }

    DebugProtocolBoard* board = DebugProtocolBoard::getBoard();
    switch (request_) {
    case 1:
        ping();
        break;
    case 2:
        identify(board);
        break;
    case 3:
        listSlots(board);
        break;
    case 4:
        firmware();
        break;
    case 5:
        listChips(board);
        break;
    case 6:
        readRegisters(board);
        break;
    default:
        writeRegisters(board);
        break;
    }
    return output_;
}

void DebugProtocolServer::item(const char* text)
{
    output_ += "(";
    output_ += text;
    output_ += ")";
}

void DebugProtocolServer::ping()
{
    item("PONG!");
}

void DebugProtocolServer::identify(DebugProtocolBoard* board)
{
    if (board == nullptr) {
        item("ERR00");
        return;
    }
    const char* name = board->getBoardName();
    String text("I:");
    text += name != nullptr ? name : "";
    item(text.c_str());
}

void DebugProtocolServer::listSlots(DebugProtocolBoard* board)
{
    if (board == nullptr) {
        return;
    }
    // Cards are asked in order until the first null name, at most maxCards, and "SL END" closes
    // the list.
    for (int card = 0; card < maxCards; ++card) {
        const char* name = board->getCardName(card);
        if (name == nullptr) {
            break;
        }
        item(String::fromFormat("SL# %d %s", card, name).c_str());
    }
    item("SL END");
}

void DebugProtocolServer::firmware()
{
    item("!DBG_1.0");
}

void DebugProtocolServer::listChips(DebugProtocolBoard* board)
{
    unsigned card = 0;
    // A card number that does not parse answers nothing. Example: "!IC(2)" lists the chip names of
    // card 2 as "(!IC#0=...)" up to the first null name, at most maxChips.
    if (sscanf(input_.c_str(), "!IC(%u)", &card) != 1 || board == nullptr) {
        return;
    }
    for (int chip = 0; chip < maxChips; ++chip) {
        const char* name = board->getChipName(static_cast<int>(card), chip);
        if (name == nullptr) {
            break;
        }
        item(String::fromFormat("!IC#%d=%s", chip, name).c_str());
    }
}

void DebugProtocolServer::readRegisters(DebugProtocolBoard* board)
{
    unsigned card = 0;
    unsigned chip = 0;
    unsigned address = 0;
    unsigned reg = 0;
    unsigned length = 0;
    if (sscanf(input_.c_str(), "!RD(%u,%u,%u,%u,%u)", &card, &chip, &address, &reg, &length) != 5) {
        item("ERR00");
        return;
    }
    // The card sees 8-bit register numbers: a read past register 255 would start over at a
    // register already read and answer it as if it were the next one.
    if (reg >= registerSpace || length > registerSpace - reg) {
        item("ERR00");
        return;
    }
    if (board == nullptr) {
        return;
    }
    String text("RD=");
    uint32_t remaining = length;
    uint8_t buffer[readChunk];
    // Example: with five bytes left and readChunk at least five, one call reads them all. Each
    // byte becomes two upper-case hex digits, so bytes 0A and FF give "RD=0AFF".
    while (remaining != 0) {
        const uint32_t chunk = remaining < readChunk ? remaining : readChunk;
        memset(buffer, 0, sizeof(buffer));
        const uint8_t count =
            board->readRegisters(static_cast<int>(card), static_cast<int>(chip), static_cast<int>(address),
                                 static_cast<int>(reg), static_cast<uint8_t>(chunk), buffer);
        // A failing chunk ends the answer with "NACK" after the digits already read.
        if (count == 0) {
            text += "NACK";
            break;
        }
        // A card never fills more than it was asked for.
        const uint32_t filled = count < chunk ? count : chunk;
        for (uint32_t i = 0; i < filled; ++i) {
            text += String::fromFormat("%02hhX", buffer[i]);
        }
        remaining -= chunk;
        // reg advances by the chunk asked for, so the next chunk starts right after it.
        reg += chunk;
    }
    item(text.c_str());
}

void DebugProtocolServer::writeRegisters(DebugProtocolBoard* board)
{
    unsigned card = 0;
    unsigned chip = 0;
    unsigned address = 0;
    unsigned reg = 0;
    if (sscanf(input_.c_str(), "!WR(%u,%u,%u,%u)", &card, &chip, &address, &reg) != 4) {
        item("ERR00");
        return;
    }
    // The first '=' in the request starts the data.
    const size_t equals = input_.find('=');
    if (equals == String::npos) {
        item("ERR00");
        return;
    }
    uint8_t data[maxWriteLength];
    uint32_t count = 0;
    const char* hex = input_.c_str() + equals + 1;
    const char* end = input_.c_str() + input_.length();
    // Digits are taken in pairs. A digit at the end, or one followed by a non-hex character,
    // stands alone, and that character is skipped with it. A non-hex character at the start of a
    // pair ends the data. Example: "=1A2" gives 1A and 02.
    while (hex < end) {
        const int high = hexValue(hex[0]);
        if (high < 0) {
            break;
        }
        int value = high;
        if (hex + 1 < end && hexValue(hex[1]) >= 0) {
            value = high * 16 + hexValue(hex[1]);
        }
        if (count == maxWriteLength) {
            // More than a card can be told to write: refused whole rather than cut.
            item("ERR00");
            return;
        }
        data[count++] = static_cast<uint8_t>(value);
        hex += (end - hex >= 2) ? 2 : 1;
    }
    if (board == nullptr) {
        return;
    }
    // With no data bytes, the write is still passed on with length 0.
    const bool written =
        board->writeRegisters(static_cast<int>(card), static_cast<int>(chip), static_cast<int>(address),
                              static_cast<int>(reg), static_cast<uint8_t>(count), data);
    item(written ? "WR=OK" : "WR=NACK");
}

// The screen image keeps code page 437 bytes. A terminal in a UTF-8 locale
// shows them as UTF-8; otherwise the box characters go through the
// terminal's DEC line-drawing set and the rest as the nearest plain ASCII.
#pragma once

namespace console {

// The UTF-8 form of a code page 437 byte (1 to 3 bytes, null-terminated).
const char* Cp437ToUtf8(unsigned char character);
// The character that shows a code page 437 byte in the DEC line-drawing set
// (selected with ESC ( 0), or 0 when that set has no such character. Double
// lines become single ones.
char Cp437ToLineDrawing(unsigned char character);
// The nearest plain ASCII character (0x20 to 0x7E) of a code page 437 byte:
// itself for printable ASCII, + - = | for box parts, letters without their
// accents, ? where there is nothing near.
char Cp437ToAscii(unsigned char character);

}  // namespace console

// Code page 437 as UTF-8, the way the toolkit's image bytes look on a
// terminal: box drawing, accented letters and the graphic forms of the
// control codes (0x00 shows as a blank).
#include "console/cp437.h"

namespace console {
namespace {

// Indexed directly by the code page 437 byte, so the table must keep exactly 256 entries in code
// order. Each source line holds eight entries, and its trailing comment gives the first code of
// that line. Each entry is a string literal of one to three UTF-8 bytes.
const char* const kUtf8OfCp437[256] = {
    " ",
    "\xE2\x98\xBA",
    "\xE2\x98\xBB",
    "\xE2\x99\xA5",
    "\xE2\x99\xA6",
    "\xE2\x99\xA3",
    "\xE2\x99\xA0",
    "\xE2\x80\xA2",  // 00  ☺☻♥♦♣♠•
    "\xE2\x97\x98",
    "\xE2\x97\x8B",
    "\xE2\x97\x99",
    "\xE2\x99\x82",
    "\xE2\x99\x80",
    "\xE2\x99\xAA",
    "\xE2\x99\xAB",
    "\xE2\x98\xBC",  // 08 ◘○◙♂♀♪♫☼
    "\xE2\x96\xBA",
    "\xE2\x97\x84",
    "\xE2\x86\x95",
    "\xE2\x80\xBC",
    "\xC2\xB6",
    "\xC2\xA7",
    "\xE2\x96\xAC",
    "\xE2\x86\xA8",  // 10 ►◄↕‼¶§▬↨
    "\xE2\x86\x91",
    "\xE2\x86\x93",
    "\xE2\x86\x92",
    "\xE2\x86\x90",
    "\xE2\x88\x9F",
    "\xE2\x86\x94",
    "\xE2\x96\xB2",
    "\xE2\x96\xBC",  // 18 ↑↓→←∟↔▲▼
    " ",
    "!",
    "\"",
    "#",
    "$",
    "%",
    "&",
    "'",  // 20  !"#$%&'
    "(",
    ")",
    "*",
    "+",
    ",",
    "-",
    ".",
    "/",  // 28 ()*+,-./
    "0",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",  // 30 01234567
    "8",
    "9",
    ":",
    ";",
    "<",
    "=",
    ">",
    "?",  // 38 89:;<=>?
    "@",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",  // 40 @ABCDEFG
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",  // 48 HIJKLMNO
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",  // 50 PQRSTUVW
    "X",
    "Y",
    "Z",
    "[",
    "\\",
    "]",
    "^",
    "_",  // 58 XYZ[\\]^_
    "`",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",  // 60 `abcdefg
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",  // 68 hijklmno
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",  // 70 pqrstuvw
    "x",
    "y",
    "z",
    "{",
    "|",
    "}",
    "~",
    "\xE2\x8C\x82",  // 78 xyz{|}~⌂
    "\xC3\x87",
    "\xC3\xBC",
    "\xC3\xA9",
    "\xC3\xA2",
    "\xC3\xA4",
    "\xC3\xA0",
    "\xC3\xA5",
    "\xC3\xA7",  // 80 Çüéâäàåç
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xA8",
    "\xC3\xAF",
    "\xC3\xAE",
    "\xC3\xAC",
    "\xC3\x84",
    "\xC3\x85",  // 88 êëèïîìÄÅ
    "\xC3\x89",
    "\xC3\xA6",
    "\xC3\x86",
    "\xC3\xB4",
    "\xC3\xB6",
    "\xC3\xB2",
    "\xC3\xBB",
    "\xC3\xB9",  // 90 ÉæÆôöòûù
    "\xC3\xBF",
    "\xC3\x96",
    "\xC3\x9C",
    "\xC2\xA2",
    "\xC2\xA3",
    "\xC2\xA5",
    "\xE2\x82\xA7",
    "\xC6\x92",  // 98 ÿÖÜ¢£¥₧ƒ
    "\xC3\xA1",
    "\xC3\xAD",
    "\xC3\xB3",
    "\xC3\xBA",
    "\xC3\xB1",
    "\xC3\x91",
    "\xC2\xAA",
    "\xC2\xBA",  // A0 áíóúñÑªº
    "\xC2\xBF",
    "\xE2\x8C\x90",
    "\xC2\xAC",
    "\xC2\xBD",
    "\xC2\xBC",
    "\xC2\xA1",
    "\xC2\xAB",
    "\xC2\xBB",  // A8 ¿⌐¬½¼¡«»
    "\xE2\x96\x91",
    "\xE2\x96\x92",
    "\xE2\x96\x93",
    "\xE2\x94\x82",
    "\xE2\x94\xA4",
    "\xE2\x95\xA1",
    "\xE2\x95\xA2",
    "\xE2\x95\x96",  // B0 ░▒▓│┤╡╢╖
    "\xE2\x95\x95",
    "\xE2\x95\xA3",
    "\xE2\x95\x91",
    "\xE2\x95\x97",
    "\xE2\x95\x9D",
    "\xE2\x95\x9C",
    "\xE2\x95\x9B",
    "\xE2\x94\x90",  // B8 ╕╣║╗╝╜╛┐
    "\xE2\x94\x94",
    "\xE2\x94\xB4",
    "\xE2\x94\xAC",
    "\xE2\x94\x9C",
    "\xE2\x94\x80",
    "\xE2\x94\xBC",
    "\xE2\x95\x9E",
    "\xE2\x95\x9F",  // C0 └┴┬├─┼╞╟
    "\xE2\x95\x9A",
    "\xE2\x95\x94",
    "\xE2\x95\xA9",
    "\xE2\x95\xA6",
    "\xE2\x95\xA0",
    "\xE2\x95\x90",
    "\xE2\x95\xAC",
    "\xE2\x95\xA7",  // C8 ╚╔╩╦╠═╬╧
    "\xE2\x95\xA8",
    "\xE2\x95\xA4",
    "\xE2\x95\xA5",
    "\xE2\x95\x99",
    "\xE2\x95\x98",
    "\xE2\x95\x92",
    "\xE2\x95\x93",
    "\xE2\x95\xAB",  // D0 ╨╤╥╙╘╒╓╫
    "\xE2\x95\xAA",
    "\xE2\x94\x98",
    "\xE2\x94\x8C",
    "\xE2\x96\x88",
    "\xE2\x96\x84",
    "\xE2\x96\x8C",
    "\xE2\x96\x90",
    "\xE2\x96\x80",  // D8 ╪┘┌█▄▌▐▀
    "\xCE\xB1",
    "\xC3\x9F",
    "\xCE\x93",
    "\xCF\x80",
    "\xCE\xA3",
    "\xCF\x83",
    "\xC2\xB5",
    "\xCF\x84",  // E0 αßΓπΣσµτ
    "\xCE\xA6",
    "\xCE\x98",
    "\xCE\xA9",
    "\xCE\xB4",
    "\xE2\x88\x9E",
    "\xCF\x86",
    "\xCE\xB5",
    "\xE2\x88\xA9",  // E8 ΦΘΩδ∞φε∩
    "\xE2\x89\xA1",
    "\xC2\xB1",
    "\xE2\x89\xA5",
    "\xE2\x89\xA4",
    "\xE2\x8C\xA0",
    "\xE2\x8C\xA1",
    "\xC3\xB7",
    "\xE2\x89\x88",  // F0 ≡±≥≤⌠⌡÷≈
    "\xC2\xB0",
    "\xE2\x88\x99",
    "\xC2\xB7",
    "\xE2\x88\x9A",
    "\xE2\x81\xBF",
    "\xC2\xB2",
    "\xE2\x96\xA0",
    "\xC2\xA0",  // F8 °∙·√ⁿ²■ 
};

}  // namespace

// An unsigned char can only be 0 to 255, so the lookup never leaves the table. The pointer
// returned refers to a string literal and stays valid for the life of the program.
const char* Cp437ToUtf8(unsigned char character) { return kUtf8OfCp437[character]; }

// Gives the character that shows a code page 437 character in the DEC line-drawing set, which
// AnsiWriter selects into G0 before writing it. A result of 0 means there is none, and the caller
// then writes the Cp437ToAscii form with ASCII in G0.
char Cp437ToLineDrawing(unsigned char character) {
  switch (character) {
    // The DEC set has a single line weight, so single lines, double lines and the mixed
    // single-double corners, tees and crossings all map to the same character.
    case 0xB3:  // │ ║
    case 0xBA:
      return 'x';
    case 0xC4:  // ─ ═
    case 0xCD:
      return 'q';
    case 0xDA:  // ┌ ╔ ╒ ╓
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return 'l';
    case 0xBF:  // ┐ ╗ ╕ ╖
    case 0xBB:
    case 0xB8:
    case 0xB7:
      return 'k';
    case 0xC0:  // └ ╚ ╘ ╙
    case 0xC8:
    case 0xD4:
    case 0xD3:
      return 'm';
    case 0xD9:  // ┘ ╝ ╛ ╜
    case 0xBC:
    case 0xBE:
    case 0xBD:
      return 'j';
    case 0xC3:  // ├ ╠ ╞ ╟
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return 't';
    case 0xB4:  // ┤ ╣ ╡ ╢
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return 'u';
    case 0xC2:  // ┬ ╦ ╤ ╥
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';
    case 0xC1:  // ┴ ╩ ╧ ╨
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';
    case 0xC5:  // ┼ ╬ ╫ ╪
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return 'n';
    // The three shade levels share one character.
    case 0xB0:  // ░ ▒ ▓
    case 0xB1:
    case 0xB2:
      return 'a';
    // These characters are not box parts but also exist in the DEC set, so they are drawn from it
    // as well.
    case 0x04:  // ♦
      return '`';
    case 0xF8:  // °
      return 'f';
    case 0xF1:  // ±
      return 'g';
    case 0xF3:  // ≤
      return 'y';
    case 0xF2:  // ≥
      return 'z';
    case 0xE3:  // π
      return '{';
    case 0x9C:  // £
      return '}';
    case 0xFA:  // ·
      return '~';
    // Every other character, including letters and block shapes, has no line-drawing form.
    default:
      return 0;
  }
}

char Cp437ToAscii(unsigned char character) {
  if (character >= 0x20 && character < 0x7F) return static_cast<char>(character);
  // Ç ü é â ä à å ç ê ë è ï î ì Ä Å É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ á í ó ú ñ Ñ ª º
  static const char kLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao";
  // kLetters has one letter for each code from 0x80 to 0xA7, 40 in all. For example, 0x80 uses
  // index 0 and gives 'C', and 0xA7 uses index 39, the last letter.
  if (character >= 0x80 && character <= 0xA7) return kLetters[character - 0x80];
  switch (character) {
    // Both codes show as a blank.
    case 0x00:
    case 0xFF:
      return ' ';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xC4:
      return '-';
    case 0xCD:
      return '=';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return '#';
    case 0x18:  // ↑ ▲
    case 0x1E:
      return '^';
    case 0x19:  // ↓ ▼
    case 0x1F:
      return 'v';
    case 0x1A:  // → ►
    case 0x10:
    case 0xAF:  // »
      return '>';
    case 0x1B:  // ← ◄
    case 0x11:
    case 0xAE:  // «
      return '<';
    case 0xA8:  // ¿
      return '?';
    case 0xAD:  // ¡
      return '!';
    case 0xF8:  // °
      return 'o';
    case 0xF1:  // ±
      return '+';
    case 0xF6:  // ÷
      return '/';
    case 0x07:  // • ∙ ·
    case 0xF9:
    case 0xFA:
      return '.';
    default:
      break;
  }
  // The other box parts: corners, tees and crossings.
  if (character >= 0xB4 && character <= 0xDA) return '+';
  // Every code not handled above becomes '?', for example 0x7F, 0xA9 or 0xE0.
  return '?';
}

}  // namespace console

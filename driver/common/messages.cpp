#include "driver/common/messages.h"

#include <array>
#include <cstring>

namespace fpdrv {

// The texts in code page 852: \x88 \xA5 \xA9 \x86 \x98 \xBE are ł ą ę ć ś ż;
// \x9D \xA4 \xA8 \x97 \x8F \xBD \xE0 are Ł Ą Ę Ś Ć Ż Ó.
// clang-format off
constexpr char message_table[kMessageSlotCount][kMessageSlotSize] = {
    "Wykonanie poprawne",                                         // 0 no error
    "Inny b\x88\xA5" "d",                                         // 1 other error, code below 0x100
    "Krytyczny b\x88\xA5" "d sprz\xA9towy",                       // 2 class 0x01
    "Niekrytyczny b\x88\xA5" "d sprz\xA9towy",                    // 3 class 0x02
    "B\x88\xA5" "d \"mi\xA9kki\"",                                // 4 class 0x03
    "B\x88\xA5" "d sprz\xA9towy w cz\xA9\x98" "ci fiskalnej",     // 5 0x101 CFE_FISCAL_HARDWARE
    "Wyczerpane zasoby nieodzyskiwalne",                          // 6 0x102 CFE_RESOURCES_EXHAUSTED
    "Modu\x88 niezainicjowany",                                   // 7 0x103 CFE_NOT_INITIALISED
    "Brak komunikacji z wy\x98wietlaczem",                        // 8 0x201 CFE_DISPLAY_LINK
    "B\x88\xA5" "d komunikacji z drukark\xA5",                    // 9 0x202 CFE_PRINTER_LINK
    "Niskie napi\xA9" "cie baterii",                              // 10 0x203 CFE_LOW_BATTERY
    "Wyczerpane zasoby odzyskiwalne",                             // 11 0x204 CFE_RESOURCES_RECOVERABLE
    "B\x88\xA5" "d sprz\xA9towy w cz\xA9\x98" "ci niefiskalnej",  // 12 0x205 CFE_NONFISCAL_HARDWARE
    "Modu\x88 nie zainicjowany przez serwis",                     // 13 0x206 CFE_NOT_SERVICED
    "Inny b\x88\xA5" "d",                                         // 14 0x301 CFE_OTHER
    "Niedopuszczalne zagnie\xBE" "d\xBE" "enie funkcji",          // 15 0x302 CFE_BAD_NESTING
    "Przekroczenie zakresu",                                      // 16 0x303 CFE_OUT_OF_RANGE
    "Z\x88" "a stawka podatkowa",                                 // 17 0x304 CFE_BAD_TAX_RATE
    "Towar nie mo\xBE" "e by\x86 sprzedany",                      // 18 0x305 CFE_ITEM_NOT_SALEABLE
    "Towar nie mo\xBE" "e by\x86 zdefiniowany",                   // 19 0x306 CFE_ITEM_NOT_DEFINABLE
    "Przestawienie zegara niemo\xBEliwe",                         // 20 0x307 CFE_CLOCK_CHANGE
    "***",                                                        // 21 0x308 CFE_RESERVED_308
    "Zmiana otwarta",                                             // 22 0x309 CFE_SHIFT_OPEN
    "Zmiana zamkni\xA9ta",                                        // 23 0x30A CFE_SHIFT_CLOSED
    "Paragon w druku",                                            // 24 0x30B CFE_RECEIPT_OPEN
    "Paragon nie jest w druku",                                   // 25 0x30C CFE_RECEIPT_NOT_OPEN
    "Limit zmian wyczerpany",                                     // 26 0x30D CFE_SHIFT_LIMIT
    "Brak denominacji",                                           // 27 0x30E CFE_NO_DENOMINATION
    "B\x88\xA5" "d komunikacji z dyskiem",                        // 28 0x30F CFE_DISK_LINK
    "Brak papieru",                                               // 29 0x310 CFE_NO_PAPER
};

constexpr char label_table[kLabelSlotCount][kLabelSlotSize] = {
    "RAZEM WARTO\x97\x8F",         // 30
    "RABAT",                       // 31
    "UWZGL\xA8" "DNIONO RABAT",    // 32
    "W tym rabat kwotowy",         // 33
    "DO ZAP\x9D" "ATY",            // 34
    "PTU",                         // 35
    "ZWOL",                        // 36
    "Brutto",                      // 37
    "Podatek",                     // 38
    "ZAP\x9D" "ACONO",             // 39
    "RESZTA",                      // 40
    "Nr transakcji",               // 41
    "Kasjer",                      // 42
    "PARAGON UNIEWA\xBDNIONY",     // 43
    "POKWITOWANIE WP\x9D" "ATY",   // 44
    "POKWITOWANIE WYP\x9D" "ATY",  // 45
    "NUMER",                       // 46
    "WP\x9D" "ACAJ\xA4" "CY",      // 47
    "WYP\x9D" "ACAJ\xA4" "CY",     // 48
    "TYTU\x9D",                    // 49
    "KWOTA",                       // 50
    "DATA",                        // 51
    "PODPIS",                      // 52
    "ROZLICZENIE KASJERA",         // 53
    "ROZLICZENIE ZMIANY",          // 54
    "KWIT ZAM\xE0WIENIA",          // 55
    "ZAMAWIAJ\xA4" "CY",           // 56
    "KWIT ZWROTU",                 // 57
    "ZWROT TOWARU",                // 58
    "MODYFIKATOR",                 // 59
    "NAZWA",                       // 60
    "NAZWISKO",                    // 61
    "ILO\x97\x8F",                 // 62
    "WP\x9D" "ATA",                // 63
    "WYP\x9D" "ATA",               // 64
    "P\x9D" "ATNO\x97\x8F",        // 65
    "W TYM",                       // 66
    "ZLICZONO",                    // 67
    "KASA",                        // 68
    "R\xE0\xBDNICA",               // 69
    "POCZ\xA4TEK ZMIANY",          // 70
    "KONIEC ZMIANY",               // 71
    "DOKUMENT UNIEWA\xBDNIONY",    // 72
    "RAZEM DO ZAP\x9D" "ATY",      // 73
    "UNIEWA\xBDNIONO",             // 74
    "------------",                // 75
    "Skasowany",                   // 76
};
// clang-format on

constexpr char kNoMessageText[] = "***";

namespace {

// A slot left out of a table would be silently empty; every slot holds a text.
template <std::size_t Count, std::size_t Size>
consteval bool every_slot_filled(const char (&table)[Count][Size]) {
  for (const auto& slot : table) {
    if (slot[0] == '\0' || slot[Size - 1] != '\0') return false;
  }
  return true;
}
static_assert(every_slot_filled(message_table));
static_assert(every_slot_filled(label_table));

// Detail texts by exact code: each range of codes numbers its texts consecutively.
struct DetailRange {
  ErrorCode first;
  ErrorCode last;
  std::int16_t first_index;
};
constexpr std::array<DetailRange, 3> kDetailRanges{{
    {CFE_FISCAL_HARDWARE, CFE_NOT_INITIALISED, 5},
    {CFE_DISPLAY_LINK, CFE_NOT_SERVICED, 8},
    {CFE_OTHER, CFE_NO_PAPER, 14},
}};
static_assert(kDetailRanges.back().first_index + (CFE_NO_PAPER - CFE_OTHER) ==
              kMessageSlotCount - 1);

// Class texts by the high byte of the code: 0x01, 0x02, 0x03.
constexpr std::array<std::int16_t, 3> kClassIndex{2, 3, 4};
constexpr std::int16_t kNoErrorIndex = 0;
constexpr std::int16_t kOtherErrorIndex = 1;

std::int16_t class_index(ErrorCode code) {
  if (code == CFE_NONE) return kNoErrorIndex;
  const unsigned high_byte = static_cast<std::uint16_t>(code) >> 8;
  if (high_byte == 0) return kOtherErrorIndex;
  if (high_byte <= kClassIndex.size()) return kClassIndex[high_byte - 1];
  return kNoErrorIndex;
}

std::int16_t detail_index(ErrorCode code) {
  for (const DetailRange& range : kDetailRanges) {
    if (code >= range.first && code <= range.last) {
      return static_cast<std::int16_t>(range.first_index + (code - range.first));
    }
  }
  return kNoErrorIndex;
}

void copy_text(char* dst, const char* text) {
  if (dst != nullptr) std::strcpy(dst, text);
}

}  // namespace

const char* message_text(std::int16_t index) {
  if (index >= 0 && index < kMessageSlotCount) return message_table[index];
  if (index >= kFirstLabelIndex && index < kFirstLabelIndex + kLabelSlotCount) {
    return label_table[index - kFirstLabelIndex];
  }
  return kNoMessageText;
}

CfResult cf_describe_error(ErrorCode code, char* class_text, char* detail_text) {
  copy_text(class_text, message_text(class_index(code)));
  copy_text(detail_text, message_text(detail_index(code)));
  return CFR_OK;
}

}  // namespace fpdrv

#pragma once
// Every error code the gateway sends, as "?01" and the code in at least three digits.
#include <cstdint>

namespace vask::error_code {

// Controller commands and forwarding.
inline constexpr std::int32_t kTooShort = 100;             // request of one or two characters
inline constexpr std::int32_t kWrongAddress = 101;         // address not "01" (and not "~**")
inline constexpr std::int32_t kUnknownLead = 102;          // first character not $ # % @ ~
inline constexpr std::int32_t kNameQueryLength = 103;      // $01M not 4 characters
inline constexpr std::int32_t kFirmwareQueryLength = 104;  // $01F not 4 characters
inline constexpr std::int32_t kSlotList1Length = 105;      // $01T1 not 5 characters
inline constexpr std::int32_t kSlotStatesLength = 106;     // $01T2 not 5 characters
inline constexpr std::int32_t kUnknownSlotList = 107;      // $01T followed by other than 1 or 2
inline constexpr std::int32_t kOPZLength = 108;       // $01O/$01P not 4, $01Z not 5 (or bad slot)
inline constexpr std::int32_t kExitQuitLength = 109;  // $01E or $01Q not 6 characters
inline constexpr std::int32_t kSlotFirmwareAbsent = 110;  // $01S?F: the slot's state is not "0"
inline constexpr std::int32_t kSlotNameAbsent = 111;      // $01S?N: the slot's state is not "0"
inline constexpr std::int32_t kNoSelectedModule = 112;    // forward while displaySlot has no module
inline constexpr std::int32_t kForwardFailed = 113;       // the exchange with the slot failed

// Extended commands and the pass-through frame.
inline constexpr std::int32_t kAutoConfigLength = 5002;   // ~01AU... not 6, 7 or 8 characters
inline constexpr std::int32_t kNotAU = 5005;              // "A" request whose 5th char is not U
inline constexpr std::int32_t kBadSlot = 5006;            // slot character not 0..7
inline constexpr std::int32_t kConfigStateLength = 5007;  // ~01HZ not 6 characters
inline constexpr std::int32_t kRecordQuery = 5008;  // ~01HG not 8 characters or an empty record
// Port 10003 refuses a frame without its leading ":" or with a speed code above 0A; the two
// services share the number.
inline constexpr std::int32_t kBadFrame = 5008;
inline constexpr std::int32_t kAutoConfigForm = 5009;      // AU form not TG/TO; ~01HN not 6
inline constexpr std::int32_t kFirmwareWordLength = 5010;  // ~01CF/~01HF not 6 or 10
inline constexpr std::int32_t kStoredNameLength = 5011;    // ~01HM not 6 characters
inline constexpr std::int32_t kDownloadLength = 5012;      // ~01HE/~01HS not 6 characters
inline constexpr std::int32_t kChannelCountLength = 5013;  // ~01HT not 6 or 8 characters
inline constexpr std::int32_t kNotDownloading = 5014;      // ~01HC while not in download mode
inline constexpr std::int32_t kCursorPastCount = 5015;     // ~01HC with the cursor past the count
inline constexpr std::int32_t kStoreFailed = 5016;    // SlotIO.io or the settings not read/written
inline constexpr std::int32_t kValueTooLarge = 5017;  // the value does not fit its record
// A line of 128 characters or more (or, on port 10000, one with a control byte), a short
// download, or a hexadecimal argument without a hex digit.
inline constexpr std::int32_t kMalformed = 5018;

}  // namespace vask::error_code

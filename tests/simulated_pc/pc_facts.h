// The PC's and DOS's codes and layouts as the simulated PC's tests expect them, written from
// what a PC and DOS are and apart from the simulated PC's own names (sim/facts/facts.h), so
// that a wrong value there fails a test instead of agreeing with itself.
#pragma once

#include <stdint.h>

namespace pc_facts {

// DOS error codes, in AX with the carry set.
namespace error {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kInvalidFormat = 11;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kCurrentDirectory = 16;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kFirstCriticalError = 19;  // a critical error of code k ignored: 19 + k
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace error

// Critical-error codes, in DI of INT 24h.
namespace critical_error {
constexpr uint8_t kWriteProtected = 0;
constexpr uint8_t kDriveNotReady = 2;
}  // namespace critical_error

// File attributes.
namespace attribute {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace attribute

// Fields of the program segment prefix.
namespace psp {
constexpr uint16_t kTerminateAddress = 0x0A;
constexpr uint16_t kParent = 0x16;
constexpr uint16_t kEnvironment = 0x2C;
constexpr uint16_t kCommandTail = 0x80;
}  // namespace psp

// Fields of exec's parameter block.
namespace exec_block {
constexpr uint16_t kEnvironment = 0x00;
constexpr uint16_t kCommandTail = 0x02;
constexpr uint16_t kFcb1 = 0x06;
constexpr uint16_t kFcb2 = 0x0A;
}  // namespace exec_block

}  // namespace pc_facts

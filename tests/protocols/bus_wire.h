// Builders of instrument answers for the bus tests, written from the wire
// rules: meter blocks, adaptor pages and block-send-mode answers.
#pragma once

#include <cstdint>
#include <vector>

// The check bits a block-send-mode data symbol carries over its nibble.
inline uint8_t WithParity(uint8_t nibble) {
  nibble &= 0xF;
  uint8_t s = nibble;
  if (((nibble >> 0) & 1) == ((nibble >> 1) & 1)) s |= 0x10;
  if (((nibble >> 2) & 1) == ((nibble >> 3) & 1)) s |= 0x20;
  return s;
}

// Symbols 8 to 265 of a meter block or adaptor page: 256 data nibbles, low
// nibble first, then the two sum nibbles.
inline std::vector<uint8_t> BlockNibbles(const std::vector<uint8_t>& bytes128) {
  std::vector<uint8_t> s;
  uint8_t sum = 0;
  for (uint8_t b : bytes128) {
    s.push_back(b & 0xF);
    s.push_back(b >> 4);
    sum = static_cast<uint8_t>(sum + b);
  }
  s.push_back(sum & 0xF);
  s.push_back(sum >> 4);
  return s;
}

// A whole 266-symbol meter block answer.
inline std::vector<uint8_t> MeterBlockAnswer(const std::vector<uint8_t>& bytes128, uint8_t symbol1 = 0) {
  std::vector<uint8_t> s = {0x03, symbol1, 0, 0, 0, 0, 0, 0};
  auto n = BlockNibbles(bytes128);
  s.insert(s.end(), n.begin(), n.end());
  return s;
}

// An adaptor page: address, marker 0, six unread symbols, nibbles and sum.
inline std::vector<uint8_t> AdaptorPage(int address, const std::vector<uint8_t>& bytes128) {
  std::vector<uint8_t> s = {static_cast<uint8_t>(address), 0, 0, 0, 0, 0, 0, 0};
  auto n = BlockNibbles(bytes128);
  s.insert(s.end(), n.begin(), n.end());
  return s;
}

// A block-send-mode answer with the given status symbol and data bytes.
inline std::vector<uint8_t> BlockSendAnswer(uint8_t status, const std::vector<uint8_t>& data) {
  const int length = data.empty() ? 10 : 12 + 2 * (static_cast<int>(data.size()) - 1);
  std::vector<uint8_t> s = {0x03, 2, status, 0, static_cast<uint8_t>(length % 64), static_cast<uint8_t>(length / 64)};
  uint8_t sum1 = 0;
  for (uint8_t v : s) sum1 = static_cast<uint8_t>(sum1 + v);
  s.push_back(sum1 & 0xF);
  s.push_back(sum1 >> 4);
  uint8_t sum3 = 0;
  for (uint8_t b : data) {
    s.push_back(WithParity(b & 0xF));
    s.push_back(WithParity(b >> 4));
    sum3 = static_cast<uint8_t>(sum3 + b);
  }
  s.push_back(sum3 & 0xF);
  s.push_back(sum3 >> 4);
  return s;
}

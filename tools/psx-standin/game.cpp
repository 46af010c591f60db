/*
 * Keeps the whole game state in console RAM rather than in members, so a value another process
 * writes there is picked up by the next read. The constructor lays down the start values, tick()
 * reads, changes and writes back, and the getters decode on demand. The RAM belongs to the caller
 * and must outlive the Game.
 */
#include "game.h"

#include "standin_layout.h"

#include <cstring>

namespace standin {

namespace {

// Builds the value from single bytes, so neither host byte order nor alignment matters: E7 03
// gives 0x03E7, which is 999.
template <typename T> T load(const std::uint8_t* at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>(value | static_cast<T>(at[i]) << (8 * i));
    return value;
}

template <typename T> void store(std::uint8_t* at, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

Game::Game(std::uint8_t* ram) : ram_(ram) {
    store<std::uint16_t>(ram_ + kHitPointsOffset, kHitPointsMax);
    store<std::uint32_t>(ram_ + kMoneyOffset, kMoneyStart);
    store<std::uint16_t>(ram_ + kTimerOffset, kTimerStart);
    std::memcpy(ram_ + kNameOffset, kPlayerName, sizeof kPlayerName);
    // kPlayerName holds eight bytes with no terminator, so the NUL goes at offset 8 by hand.
    ram_[kNameOffset + sizeof kPlayerName] = 0;
    store<std::uint32_t>(ram_ + kTickCountOffset, 0);
    store<std::uint16_t>(ram_ + kWatchedValueOffset, kWatchedValueNone);
    store<std::uint32_t>(ram_ + kHeldTicksOffset, 0);
}

void Game::tick() {
    const std::uint16_t hp = hitPoints();
    if (hp == watchedValue())
        store<std::uint32_t>(ram_ + kHeldTicksOffset, heldTicks() + 1);
    store<std::uint32_t>(ram_ + kTickCountOffset, tickCount() + 1);
    store<std::uint16_t>(ram_ + kHitPointsOffset, hp == 0 ? kHitPointsMax : hp - 1);
    const std::uint32_t cash = money();
    // Testing for less than 7 stops the unsigned subtraction from wrapping: from 123456, money
    // reaches 4 after 17636 ticks and the next tick restarts it.
    store<std::uint32_t>(ram_ + kMoneyOffset, cash < 7 ? kMoneyStart : cash - 7);
    const std::uint16_t time = timer();
    store<std::uint16_t>(ram_ + kTimerOffset, time == 0 ? kTimerStart : time - 1);
}

std::uint16_t Game::hitPoints() const {
    return load<std::uint16_t>(ram_ + kHitPointsOffset);
}
std::uint32_t Game::money() const {
    return load<std::uint32_t>(ram_ + kMoneyOffset);
}
std::uint16_t Game::timer() const {
    return load<std::uint16_t>(ram_ + kTimerOffset);
}

std::string Game::nameBytes() const {
    const char* name = reinterpret_cast<const char*>(ram_ + kNameOffset);
    // The bound holds even if the NUL has been overwritten from outside.
    return std::string(name, strnlen(name, 16));
}

std::uint32_t Game::tickCount() const {
    return load<std::uint32_t>(ram_ + kTickCountOffset);
}
std::uint16_t Game::watchedValue() const {
    return load<std::uint16_t>(ram_ + kWatchedValueOffset);
}
std::uint32_t Game::heldTicks() const {
    return load<std::uint32_t>(ram_ + kHeldTicksOffset);
}

} // namespace standin

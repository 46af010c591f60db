#pragma once
// The stand-in's "game": a few values in the console RAM that change on every tick, so a cheat
// has to keep writing them to keep them. Each tick reads the values back from the RAM, so what
// another process wrote there is what the game carries on from.

#include <cstdint>
#include <string>

namespace standin {

class Game {
public:
    /// Starts a new game in `ram` (the console RAM, kRamSize bytes).
    explicit Game(std::uint8_t* ram);

    /// One tick: counts a held tick when the hit points equal the watched value, counts the
    /// tick, then hit points fall by 1, money by 7, the timer by 1; each starts over when it has
    /// run out.
    void tick();

    std::uint16_t hitPoints() const;
    std::uint32_t money() const;
    std::uint16_t timer() const;
    /// The player's name as stored (Shift-JIS bytes up to the NUL, at most 16).
    std::string nameBytes() const;
    /// The statistics (see standin_layout.h).
    std::uint32_t tickCount() const;
    std::uint16_t watchedValue() const;
    std::uint32_t heldTicks() const;

private:
    std::uint8_t* ram_;
};

} // namespace standin

#pragma once
// What the page's tests and benchmark read of the running game: exported
// functions (skater_probe, skater_object_rect) for the page, and this for
// the frame loop. Nothing here changes the game.

// A level is loaded and its rider is riding.
bool RiderIsRiding();

#pragma once
// How well the built-in bot plays. The strong style steers exactly where it
// plans and passes as close to danger as it dares; the human style plays
// like a decent person: it acts on what it saw a moment ago, likes some room
// to spare, its aim wanders and its finger is unsteady. Every draw comes
// from the bot's own seeded generator, so a seed still gives one game.

struct AutopilotStyle {
    float lookAhead = 40.0f;        // metres of track the plan considers
    float coinLookAhead = 25.0f;    // coins farther than this are not aimed for
    float margin = 0.0f;            // metres of room it likes to keep from zones and edges
    float reactionSeconds = 0.0f;   // from seeing to acting, drawn per attempt
    float reactionSpread = 0.0f;    // up to this much more or less
    float aimWander = 0.0f;         // metres: spread of the aim's slow drift
    float aimWanderSeconds = 1.0f;  // how long the drift takes to change
    float steerJitter = 0.0f;       // fraction of a full-rate drag added at random each frame

    static AutopilotStyle Strong() { return {}; }
    static AutopilotStyle Human() {
        AutopilotStyle s;
        s.lookAhead = 40.0f;
        s.coinLookAhead = 20.0f;
        s.margin = 0.35f;
        s.reactionSeconds = 0.28f;
        s.reactionSpread = 0.06f;
        s.aimWander = 0.28f;
        s.aimWanderSeconds = 0.9f;
        s.steerJitter = 0.25f;
        return s;
    }
};

// Moves: the 16-bit record, its two text forms, reading protocol text, the gives-check test and
// the capture-or-promotion test.
#include <gtest/gtest.h>

#include "helpers.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "move.h"
#include "movegen.h"

namespace {

// The legal move whose protocol text is `text`; NoMove when there is none.
Move find_move(const Board *B, const std::string &text) {
    for (Move m : legal_moves(B))
        if (text_of(B, m, false) == text)
            return m;
    return NoMove;
}

TEST(MoveRecord, Encodings) {
    struct Case {
        const char *name;
        Move m;
        uint16_t expected;
    };
    const Case cases[] = {
        {"e2e4", pack_move(E2, E4), 0x670C},
        {"e1g1", pack_move(E1, G1), 0x6184},
        {"e7e8q", pack_move(E7, E8, Queen), 0x4F34},
        {"e5d6 en passant", pack_move(E5, D6, NoPiece, 1), 0xEAE4},
        {"NoMove", NoMove, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.m, c.expected) << c.name;

    const Move m = 0xEAE4;
    EXPECT_EQ(move_fsq(m), E5);
    EXPECT_EQ(move_tsq(m), D6);
    EXPECT_EQ(move_prom(m), NoPiece);
    EXPECT_TRUE(move_ep(m));
    EXPECT_EQ(move_prom(0x4F34), Queen);
    EXPECT_FALSE(move_ep(0x4F34));
    // NoMove's promotion field is 0, not NoPiece.
    EXPECT_EQ(move_prom(NoMove), 0);
    EXPECT_TRUE(move_equal(pack_move(H7, H8, Knight), pack_move(H7, H8, Knight)));
    EXPECT_FALSE(move_equal(pack_move(H7, H8, Knight), pack_move(H7, H8, Bishop)));
    EXPECT_FALSE(move_equal(0x670C, 0x670C | 0x8000));
    // Every field survives the round trip through the record.
    for (int fsq = 0; fsq < 64; fsq++)
        for (int tsq = 0; tsq < 64; tsq++)
            for (int prom = Knight; prom <= NoPiece; prom++)
                for (int ep = 0; ep < 2; ep++) {
                    const Move r = pack_move(fsq, tsq, prom, ep);
                    ASSERT_EQ(move_fsq(r), fsq);
                    ASSERT_EQ(move_tsq(r), tsq);
                    ASSERT_EQ(move_prom(r), prom);
                    ASSERT_EQ(move_ep(r), ep == 1);
                }
}

TEST(MoveText, BothForms) {
    struct Case {
        const char *fen, *move, *descriptive;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/2p5/8/1N2K3 w - -", "b1c3", "Nb1xc3"},
        {"4k3/8/8/8/8/8/8/1N2K3 w - -", "b1c3", "Nb1c3"},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", "e7e8=Q+"},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8n", "e7e8=N"},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8r", "e7e8=R+"},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8b", "e7e8=B"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "e5xd6/ep"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5e6", "e5e6"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "OO"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "OOO"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", "Ke1f1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "OO"},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", "OOO+"},
        {"5k2/8/8/8/8/8/8/4K2R w K -", "e1g1", "OO+"},
        {"8/8/8/8/8/8/8/k3K2R w K -", "e1g1", "OO+"},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8q", "d7xc8=Q+"},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8n", "d7xc8=N"},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7d8q", "d7d8=Q+"},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "e1d1", "Ke1d1"},
        // Letters are upper case for both colours.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "g8f6", "Ng8f6"},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1d2", "Ke1xd2"},
        {"4k3/8/8/8/8/8/3p4/K7 b - -", "d2d1n", "d2d1=N"},
        {"4k3/8/8/8/8/8/3p4/K7 b - -", "d2d1q", "d2d1=Q+"},
        {"6k1/8/8/3pP3/2B5/8/8/4K3 w - d6", "e5d6", "e5xd6/ep+"},
        {"4k3/8/8/8/4N3/8/8/4RK2 w - -", "e4d6", "Ne4d6+"},
        {"4k3/8/8/8/8/8/8/4KQ2 w - -", "f1f7", "Qf1f7+"},
        {"4k3/8/8/8/8/8/8/4KQ2 w - -", "f1b5", "Qf1b5+"},
        {"4k3/8/8/8/8/8/8/4KQ2 w - -", "f1a6", "Qf1a6"},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const Move m = find_move(B.get(), c.move);
        ASSERT_NE(m, NoMove) << c.fen << ": " << c.move << " is not generated";
        EXPECT_EQ(text_of(B.get(), m, true), c.descriptive) << c.fen << " " << c.move;
        EXPECT_EQ(string_to_move(B.get(), c.move), m) << c.fen << " " << c.move;
    }
}

// The protocol form is squares and a lower-case promotion letter, nothing else, for every move
// of every suite position; reading it back gives the same record.
TEST(MoveText, ProtocolFormReadsBack) {
    auto B = new_board();
    const std::vector<std::string> fens = suite_fens();
    ASSERT_GE(fens.size(), 100u) << "the suite in " TOLVANE_DATA_DIR " is missing or short";
    for (const std::string &fen : fens) {
        ASSERT_TRUE(loads(B.get(), fen));
        for (Move m : legal_moves(B.get())) {
            const std::string text = text_of(B.get(), m, false);
            ASSERT_TRUE(text.size() == 4 || text.size() == 5) << fen << " " << text;
            ASSERT_EQ(text.find_first_not_of("abcdefgh12345678nbrq"), std::string::npos)
                << fen << " " << text;
            ASSERT_EQ(text.size() == 5, move_prom(m) != NoPiece) << fen << " " << text;
            ASSERT_TRUE(move_text_ok(text.c_str())) << fen << " " << text;
            ASSERT_EQ(string_to_move(B.get(), text.c_str()), m) << fen << " " << text;
            // The longest descriptive text is an en passant capture that checks, "e5xd6/ep+".
            const std::string pretty = text_of(B.get(), m, true);
            ASSERT_LE(pretty.size(), 9u) << fen << " " << pretty;
        }
    }
}

TEST(MoveText, NoMoveIsTheProtocolNullMove) {
    auto B = new_board();
    ASSERT_TRUE(loads(B.get(), "4k3/8/8/8/8/8/8/4K3 w - -"));
    EXPECT_EQ(text_of(B.get(), NoMove, false), "0000");
}

TEST(MoveText, StringToMove) {
    struct Case {
        const char *fen, *moves, *text;  // moves are played before reading text
        Move expected;
    };
    const char *const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    const Case cases[] = {
        {Start, "", "e2e4", 0x670C},
        {"4k3/8/8/8/8/8/8/4K2R w K -", "", "e1g1", 0x6184},
        {"4k3/8/8/8/8/8/4P3/K3R3 w - -", "", "e1g1", 0x6184},  // a rook on e1: an ordinary move
        {Start, "e2e4 d7d5 e4e5 f7f5", "e5f6", pack_move(E5, F6, NoPiece, 1)},
        {Start, "e2e4 d7d5 e4e5 f7f6", "e5f6", pack_move(E5, F6)},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "", "e5d6", 0xEAE4},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - -", "", "e5d6", pack_move(E5, D6)},
        // A knight onto the en passant square is no en passant capture.
        {"4k3/8/8/3pP3/2N5/8/8/4K3 w - d6", "", "c4d6", pack_move(C4, D6)},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8q", 0x4F34},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8", pack_move(E7, E8)},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8n", pack_move(E7, E8, Knight)},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8b", pack_move(E7, E8, Bishop)},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8r", pack_move(E7, E8, Rook)},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "", "e7e8q e1e2", 0x4F34},  // text after a blank is ignored
        {"r3k3/8/8/8/8/8/8/4K3 b q -", "", "e8c8", pack_move(E8, C8)},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        std::istringstream words(c.moves);
        std::string word;
        while (words >> word) {
            const Move m = find_move(B.get(), word);
            ASSERT_NE(m, NoMove) << c.fen << ": " << word;
            play(B.get(), m);
        }
        EXPECT_EQ(string_to_move(B.get(), c.text), c.expected)
            << c.fen << " " << c.moves << " " << c.text;
    }

    // The same text castles with a king on e1 and moves a rook with a rook there.
    ASSERT_TRUE(loads(B.get(), "4k3/8/8/8/8/8/8/4K2R w K -"));
    play(B.get(), string_to_move(B.get(), "e1g1"));
    EXPECT_EQ(B->piece_on[G1], King);
    EXPECT_EQ(B->piece_on[F1], Rook);
    ASSERT_TRUE(loads(B.get(), "4k3/8/8/8/8/8/4P3/K3R3 w - -"));
    play(B.get(), string_to_move(B.get(), "e1g1"));
    EXPECT_EQ(B->piece_on[G1], Rook);
    EXPECT_EQ(B->piece_on[E1], NoPiece);
    EXPECT_EQ(B->piece_on[F1], NoPiece);
    EXPECT_EQ(B->king_pos[White], A1);
}

TEST(MoveText, WellFormedText) {
    struct Case {
        const char *text;
        bool ok;
    };
    const Case cases[] = {
        {"e2e4", true},    {"e7e8q", true},   {"b7b8n", true},     {"a1h8", true},
        {"h2h1r", true},   {"g7g8b", true},   {"e2e4 e7e5", true}, {"e7e8q d2d4", true},
        {"a8a8", true},  // well formed though no move: legality is not the text's business
        {"", false},       {"e2", false},     {"e2e", false},      {"e2e9", false},
        {"i2e4", false},   {"e0e4", false},   {"E2E4", false},     {"e2E4", false},
        {"e7e8Q", false},  {"e7e8k", false},  {"e7e8p", false},    {"e7e8qq", false},
        {"e2e4x", false},  {"e2e4\t", false}, {"e2-e4", false},    {"0000", false},
        {"e7e8=q", false}, {" e2e4", false},  {"e2e4+", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(move_text_ok(c.text), c.ok) << "\"" << c.text << "\"";
}

TEST(IsCheck, DocumentedCases) {
    struct Case {
        const char *fen, *move;
        CheckKind expected;
    };
    const Case cases[] = {
        // A quiet rook move that opens the bishop's diagonal.
        {"7k/8/8/8/8/8/1R6/B3K3 w - -", "b2b5", DiscoveredCheck},
        {"7k/8/8/8/8/8/1R6/B3K3 w - -", "b2h2", DiscoveredCheck},
        // Direct and discovered at once: discovered wins.
        {"7k/8/8/8/8/8/1R6/B3K3 w - -", "b2b8", DiscoveredCheck},
        {"7k/8/8/8/8/8/1N6/R3K3 w - -", "b2c4", NoCheck},  // no slider behind the knight
        // Knight checks.
        {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4f6", DirectCheck},
        {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4d6", DirectCheck},
        {"4k3/8/8/8/4N3/8/8/4K3 w - -", "e4c5", NoCheck},
        // A knight leaving the rook's file: discovered, with or without its own check.
        {"4k3/8/8/8/4N3/8/8/4RK2 w - -", "e4c5", DiscoveredCheck},
        {"4k3/8/8/8/4N3/8/8/4RK2 w - -", "e4d6", DiscoveredCheck},
        // Castling: the rook lands on the king's file.
        {"5k2/8/8/8/8/8/8/4K2R w K -", "e1g1", DirectCheck},
        {"3k4/8/8/8/8/8/8/R3K3 w Q -", "e1c1", DirectCheck},
        {"4k3/8/8/8/8/8/8/R3K3 w Q -", "e1c1", NoCheck},
        {"3k4/8/8/3p4/8/8/8/R3K3 w Q -", "e1c1", NoCheck},  // blocked
        {"6k1/8/8/8/8/8/8/4K2R w K -", "e1g1", NoCheck},
        {"r2k3r/8/8/8/8/8/8/R3K2R w KQ -", "e1c1", DirectCheck},
        // ... or on its rank, through the square the king has left.
        {"8/8/8/8/8/8/8/k3K2R w K -", "e1g1", DirectCheck},
        {"8/8/8/8/8/8/8/R3K2k w Q -", "e1c1", DirectCheck},
        {"8/8/8/8/8/8/8/kN2K2R w K -", "e1g1", NoCheck},
        // En passant that clears a rank between the enemy king and our rook.
        {"8/8/8/k2pP2R/8/8/8/4K3 w - d6", "e5d6", DiscoveredCheck},
        {"8/8/8/k2Pp2R/8/8/8/4K3 w - e6", "d5e6", DiscoveredCheck},
        {"8/8/8/k2pP3/8/8/8/4K2R w - d6", "e5d6", NoCheck},
        // En passant that clears a diagonal through the captured pawn's square.
        {"8/1B6/8/3pP3/8/5k2/8/K7 w - d6", "e5d6", DiscoveredCheck},
        {"6k1/8/8/3pP3/2B5/8/8/4K3 w - d6", "e5d6", DiscoveredCheck},
        {"8/6k1/8/3pP3/2B5/8/8/4K3 w - d6", "e5d6", NoCheck},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4e3", NoCheck},
        // The capturing pawn checks by itself.
        {"8/4k3/8/3pP3/8/8/8/4K3 w - d6", "e5d6", DirectCheck},
        // Promotions: the pawn's square no longer blocks the promoted piece.
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", DirectCheck},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8r", DirectCheck},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8b", NoCheck},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8n", NoCheck},
        {"8/4P3/5k2/8/8/8/8/K7 w - -", "e7e8n", DirectCheck},
        {"8/4P3/5k2/8/8/8/8/K7 w - -", "e7e8q", NoCheck},
        {"8/4P3/8/8/8/4k3/8/K7 w - -", "e7e8r", DirectCheck},
        {"8/4P3/8/8/8/4k3/8/K7 w - -", "e7e8q", DirectCheck},
        {"8/4P3/8/8/8/4k3/8/K7 w - -", "e7e8b", NoCheck},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8q", DirectCheck},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8b", NoCheck},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8n", NoCheck},
        // Pawn pushes.
        {"4k3/8/3P4/8/8/8/8/4K3 w - -", "d6d7", DirectCheck},
        {"4k3/8/4P3/8/8/8/8/4K3 w - -", "e6e7", NoCheck},
        // A king step off a rook's line: discovered check.
        {"8/8/8/8/8/8/8/R3K2k w - -", "e1e2", DiscoveredCheck},
        {"8/8/8/8/8/8/8/R3K2k w - -", "e1d1", NoCheck},
        // Black's side.
        {"4K3/8/8/8/4n3/8/8/4k3 b - -", "e4d6", DirectCheck},
        {"4K3/8/8/8/4n3/8/8/4k3 b - -", "e4f6", DirectCheck},
        {"4K3/8/8/8/4n3/8/8/4k3 b - -", "e4c5", NoCheck},
        {"4K3/8/8/8/3q4/8/8/4k3 b - -", "d4d7", DirectCheck},
        {"4K3/8/8/8/3q4/8/8/4k3 b - -", "d4a4", DirectCheck},
        {"4K3/8/8/8/3q4/8/8/4k3 b - -", "d4b6", NoCheck},
        {"4K3/8/8/8/3q4/8/8/4k3 b - -", "d4h4", NoCheck},
        {"4K3/4n3/8/8/8/8/8/4r2k b - -", "e7c6", DiscoveredCheck},
        {"4K3/4n3/8/8/8/8/8/4r2k b - -", "e7g8", DiscoveredCheck},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const Move m = find_move(B.get(), c.move);
        ASSERT_NE(m, NoMove) << c.fen << ": " << c.move << " is not generated";
        EXPECT_EQ(gives_check(B.get(), m), c.expected) << c.fen << " " << c.move;
    }
}

// Over every move of every suite position, the answer agrees with what play finds: non-zero
// exactly when the move checks; 1 only when the moved piece (the rook, for castling) is among
// the checkers; 2 only when some other piece checks, and always when only others do.
TEST(IsCheck, AgreesWithPlayEverywhere) {
    auto B = new_board();
    int checks = 0, discovered = 0;
    for (const std::string &fen : suite_fens()) {
        ASSERT_TRUE(loads(B.get(), fen));
        for (Move m : legal_moves(B.get())) {
            const int fsq = move_fsq(m), tsq = move_tsq(m);
            const bool castles = B->piece_on[fsq] == King && (tsq == fsq + 2 || fsq == tsq + 2);
            const int mover = castles ? (tsq > fsq ? fsq + 1 : fsq - 1) : tsq;
            const CheckKind g = gives_check(B.get(), m);
            play(B.get(), m);
            const Bitboard checkers = B->st->checkers;
            undo(B.get());
            const std::string where = fen + " " + text_of(B.get(), m, false);
            ASSERT_EQ(g != NoCheck, checkers != 0) << where;
            const bool direct = checkers & SquareBB[mover];
            const bool others = checkers & ~SquareBB[mover];
            if (g == DirectCheck) {
                ASSERT_TRUE(direct) << where;
            }
            if (g == DiscoveredCheck) {
                ASSERT_TRUE(others) << where;
            }
            if (others && !direct) {
                ASSERT_EQ(g, DiscoveredCheck) << where;
            }
            checks += g != NoCheck;
            discovered += g == DiscoveredCheck;
        }
    }
    EXPECT_GT(checks, 100);
    EXPECT_GT(discovered, 10);
}

TEST(IsCop, CapturesAndPromotions) {
    struct Case {
        const char *fen, *move;
        bool expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/2p5/8/1N2K3 w - -", "b1c3", true},
        {"4k3/8/8/8/8/2p5/8/1N2K3 w - -", "b1d2", false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", true},  // the target square is empty
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5e6", false},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8q", true},
        {"7k/4P3/8/8/8/8/8/4K3 w - -", "e7e8n", true},
        {"2r4k/3P4/8/8/8/8/8/4K3 w - -", "d7c8r", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", true},
        {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1d2", true},
    };
    auto B = new_board();
    for (const Case &c : cases) {
        ASSERT_TRUE(loads(B.get(), c.fen));
        const Move m = find_move(B.get(), c.move);
        ASSERT_NE(m, NoMove) << c.fen << ": " << c.move << " is not generated";
        EXPECT_EQ(is_tactical(B.get(), m), c.expected) << c.fen << " " << c.move;
    }
}

}  // namespace

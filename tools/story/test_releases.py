"""Moves across releases: a 'was' line is recorded for the release it is written in, even where an
earlier release already moved the same id to the same state."""
import os
import sys
import types
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compile as story  # noqa: E402


def state(i, anchor, was=()):
    return types.SimpleNamespace(id=i, anchor=anchor, kind="dialogue", was=[(w, 1) for w in was])


def model(release, states):
    th = types.SimpleNamespace(number=0, states=states, start_ids=[states[0].id])
    return {"release": release, "ids": {s.id: s for s in states}, "threads": [th], "fingerprint": "f"}


def release(number, states, moves):
    return {"release": number, "fingerprint": "f", "states": [(i, "D", a) for i, a in states],
            "threads": {0: [i for i, _ in states]}, "moves": dict(moves)}


# Release 1: a b c at 1 2 3. Release 2 put x before c, so c moved 3 > 4 and x took id 3.
R1 = release(1, [(1, "a"), (2, "b"), (3, "c")], {})
R2 = release(2, [(1, "a"), (2, "b"), (3, "x"), (4, "c")], {3: 4})


class Moves(unittest.TestCase):
    def saved_at(self, releases, at, i):
        for r in releases[at + 1:]:
            i = r["moves"].get(i, i)
        return i

    def test_an_id_reused_by_the_last_release_moves_where_its_was_line_says(self):
        # release 3 drops x: 'was 3' on c, where release 2 had already moved release 1's 3
        m = model(3, [state(1, "a"), state(2, "b"), state(4, "c", was=[3])])
        releases = story.releases_with(m, [R1, R2])
        self.assertEqual(releases[-1]["moves"].get(3), 4)
        m["releases"] = releases
        self.assertEqual(self.saved_at(releases, 1, 3), 4)
        self.assertEqual(self.saved_at(releases, 0, 3), 4)
        self.assertEqual(story.misplaced_moves(m), [])

    def test_a_kept_was_line_does_not_move_the_state_that_now_has_its_id(self):
        # release 2's 'was 3' on c stays in the script; x still stands at 3
        m = model(3, [state(1, "a"), state(2, "b"), state(3, "x"), state(4, "c", was=[3])])
        releases = story.releases_with(m, [R1, R2])
        self.assertNotIn(3, releases[-1]["moves"])
        m["releases"] = releases
        self.assertEqual(self.saved_at(releases, 1, 3), 3)
        self.assertEqual(story.misplaced_moves(m), [])

    def test_a_recompiled_release_gets_the_move_too(self):
        m = model(3, [state(1, "a"), state(2, "b"), state(4, "c", was=[3])])
        r3 = release(3, [(1, "a"), (2, "b"), (4, "c")], {})
        releases = story.releases_with(m, [R1, R2, r3])
        self.assertEqual(releases[-1]["moves"].get(3), 4)

    def test_a_was_line_that_saves_do_not_follow_is_found(self):
        # the release-3 entry moved 3 elsewhere: a release-2 save at 3 does not reach c
        m = model(3, [state(1, "a"), state(2, "b"), state(4, "c", was=[3])])
        m["releases"] = [R1, R2, release(3, [(1, "a"), (2, "b"), (4, "c")], {3: 2})]
        found = story.misplaced_moves(m)
        self.assertEqual([(st.id, old, rel, j) for st, _, old, rel, j in found], [(4, 3, 2, 2)])


if __name__ == "__main__":
    unittest.main()

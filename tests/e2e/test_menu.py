"""The menu window end to end: the screen switch, the colours of the layout,
the title scene's animation and its pause while another client has the input
focus. What the animation costs in CPU time is measured by the benchmarks in
bench/, not here: a shared machine makes any such figure vary."""

import shutil
import tempfile
import time
import unittest

import menu_scene as ms
import xharness as xh



class MenuSceneTest(ms.MenuTestCase):

    def setUp(self):
        super().setUp()
        self.collection = tempfile.mkdtemp(prefix="quillore-menu-")
        self.addCleanup(shutil.rmtree, self.collection, ignore_errors=True)
        self.proc, self.win = self.start_menu(self.collection)

    def test_screen_switches_and_the_layout_shows_its_colours(self):
        server = self.server
        self.assertEqual(server.screen_size(), ms.MENU_SIZE)
        self.assertEqual(server.geometry(self.win).as_tuple(), (0, 0) + ms.MENU_SIZE)
        # The status line shows its default text from the first move over the strip.
        server.move_pointer(90, 590)
        self.settled_status()
        img = server.screenshot(self.shot_path("menu"))
        yellow, white = ms.same_colour(ms.STRIP_YELLOW), ms.same_colour(ms.WHITE)
        regions = [
            ("strip above the labels", (0, 580, 800, 4), yellow),
            ("strip below the labels", (0, 597, 800, 3), yellow),
            ("strip between About and the letters", (70, 580, 38, 20), yellow),
            ("strip between the letters and Quit", (712, 580, 38, 20), yellow),
            ("scene above the title", (0, 0, 800, 70), white),
            ("scene left of the button", (0, 200, 190, 195), white),
            ("scene right of the button", (610, 200, 190, 195), white),
            ("scene's last rows", (0, 555, 800, 25), white),
        ]
        for name, rect, colour in regions:
            with self.subTest(region=name, rect=rect):
                self.assertEqual(img.find(lambda p: not colour(p), rect), [])
        with self.subTest(region="status panel"):
            self.assertEqual(img.find(lambda p: p != ms.WHITE and not ms.status_ink(p),
                                      ms.STATUS_PANEL), [],
                             "the white panel with nothing but dark blue text on it")
            self.assertGreater(img.count(ms.status_ink, ms.STATUS_PANEL), 50,
                               "the default status text is shown")
            # Just above the panel the button shows: the panel hides it, it is not missing.
            self.assertGreater(img.count(lambda p: not white(p), (260, 370, 280, 30)), 2000)

    def test_title_trembles_and_button_turns(self):
        server, proc = self.server, self.proc
        shots, offsets, buttons = 0, [], set()
        failures = []
        start = time.monotonic()
        # 20 s, or up to 30 s while the walk has not yet changed direction.
        while True:
            elapsed = time.monotonic() - start
            if elapsed >= 30 or (elapsed >= 20 and len(buttons) > 1):
                break
            img = server.screenshot()
            shots += 1
            r = ms.title_offset(img)
            offsets.append(r)
            if r not in (0, 1, 2):
                img.save_png(self.shot_path("title-off-%d" % shots))
            elif not ms.title_as_stored(img, r) and len(failures) < 3:
                failures.append(shots)
                img.save_png(self.shot_path("title-not-as-stored-%d" % shots))
            angles = len(buttons)
            buttons.add(ms.button_area(img))
            if angles == 1 and len(buttons) == 2:
                img.save_png(self.shot_path("button-turned"))
            time.sleep(0.15)
        self.assertTrue(proc.running(), proc.describe())
        rows = sorted({ms.TITLE_Y + r for r in offsets if r is not None})
        with self.subTest("title's top row within 79..81"):
            self.assertEqual([r for r in offsets if r not in (0, 1, 2)], [],
                             "frames with the title elsewhere (None: no title)")
        with self.subTest("title at more than one row"):
            self.assertGreater(len(rows), 1, rows)
        with self.subTest("title drawn as stored at x 143"):
            self.assertEqual(failures, [], "screenshots whose title differs from Titre.bmp")
        with self.subTest("button at more than one angle"):
            self.assertGreater(len(buttons), 1, "the button never turned in %.0f s" % elapsed)

    def test_frames_stop_while_another_client_has_the_focus(self):
        server, proc = self.server, self.proc
        self.wait_button_moving()
        other = self.tracker.spawn("xmessage", ["xmessage", "-geometry", "+0+0", "other client"],
                                   env=server.env())
        message = server.wait_window("xmessage", procs=[other])
        server.focus(message)
        self.assertEqual(server.focus_window(), message, "xmessage did not get the focus")
        # A frame that was already due may still come: wait for the scene to stand still.
        def scene():
            img = server.screenshot()
            return ms.title_area(img), ms.button_area(img)
        xh.wait_steady(scene, 5, 0.25, repeats=2)
        idle = self.shots(3)
        idle[-1].save_png(self.shot_path("inactive"))
        with self.subTest("title stands still"):
            self.assertEqual(len({ms.title_area(img) for img in idle}), 1)
        with self.subTest("button stands still"):
            self.assertEqual(len({ms.button_area(img) for img in idle}), 1)
        # A click on the scene away from the button gives the menu the focus back.
        server.click(50, 300)
        active = xh.wait_until(lambda: server.focus_window() == self.win, 3)
        self.assertTrue(active, "the menu did not get the focus back: %s" % server.focus_window())
        frozen = idle[-1]
        changed = xh.wait_until(lambda: ms.title_area(server.screenshot()) != ms.title_area(frozen), 3)
        self.assertTrue(changed, "the title does not move again once the menu is active")
        moved = xh.wait_until(lambda: ms.button_area(server.screenshot()) != ms.button_area(frozen),
                              5, 0.2)
        self.assertTrue(moved, "the button does not turn again once the menu is active")

    def test_a_window_gone_from_over_the_scene_leaves_the_status_panel_as_it_was(self):
        server = self.server
        server.move_pointer(90, 590)
        before = self.settled_status()
        self.wait_button_moving()
        # Windows that take no focus, so the frames go on under them: over the button's lower
        # half and the panel's middle, then over the panel's left end and the button's edge.
        covers = [(200, 330, 400, 150), (150, 380, 300, 40)]
        for n, rect in enumerate(covers):
            with self.subTest(cover=rect):
                win = server.conn.cover(*rect)
                time.sleep(1)
                server.conn.destroy(win)
                shots = self.shots(1.5, 0.25)
                changed = [i for i, img in enumerate(shots)
                           if img.crop(*ms.STATUS_PANEL) != before]
                if changed:
                    shots[changed[0]].save_png(self.shot_path("panel-drawn-over-%d" % n))
                self.assertEqual(changed, [], "screenshots after the window went whose status "
                                 "panel differs from the one before")

    def test_windows_gone_from_over_the_still_menu_leave_every_pixel_as_it_was(self):
        server = self.server
        self.wait_button_moving()
        # Frames stop while another client has the focus: what the windows leave behind is
        # then all that could change on the screen.
        other = self.tracker.spawn("xmessage", ["xmessage", "-geometry", "+600+10", "other"],
                                   env=server.env())
        message = server.wait_window("xmessage", procs=[other])
        server.focus(message)
        self.assertTrue(xh.wait_until(lambda: server.focus_window() == message, 3))
        before = xh.wait_steady(server.screenshot, 5, 0.25, repeats=2)
        before.save_png(self.shot_path("still"))
        # Over the title and the tagline; over the button, the status panel, the credit and
        # the strip; over the whole menu.
        covers = [(100, 60, 600, 150), (150, 380, 500, 220), (0, 0, 800, 600)]
        for n, rect in enumerate(covers):
            with self.subTest(cover=rect):
                win = server.conn.cover(*rect)
                time.sleep(0.5)
                server.conn.destroy(win)
                after = xh.wait_steady(server.screenshot, 5, 0.25, repeats=2)
                wrong = [
                    (x, y) for y in range(rect[1], rect[1] + rect[3])
                    for x in range(rect[0], rect[0] + rect[2])
                    if after.pixel(x, y) != before.pixel(x, y)]
                if wrong:
                    after.save_png(self.shot_path("left-behind-%d" % n))
                self.assertEqual(wrong[:5], [], "pixels that differ once the window went "
                                 "(%d in all)" % len(wrong))


if __name__ == "__main__":
    unittest.main()

"""The page-to-native bridge as pages of each origin see it: what the ACL
lets through, and that a message without the page's key goes unanswered."""

import time
import unittest

from harness import FOREIGN_HOST, HOME_HOST, SETTLE_TIME, WWW_HOST, Session

GROUP_COMMANDS = ["window:start_dragging", "event:listen", "opener:open_url"]


def acl_text(command):
    return f"Command {command} not allowed by ACL"


def rejected_with(text):
    return {"state": "rejected", "type": "string", "isError": False, "text": text}


class BridgeTests(unittest.TestCase):
    def check_origin(self, report, greet_text):
        """Group commands hit the ACL everywhere; `greet` is rejected with
        greet_text; core:channel_fetch is rejected, but not by the ACL."""
        self.assertTrue(report["hasInternals"], f"no __VELMOR_INTERNALS__.invoke on {report['href']}")
        results = report["results"]
        for command in GROUP_COMMANDS:
            with self.subTest(origin=report["origin"], command=command):
                self.assertEqual(results[command], rejected_with(acl_text(command)))
        with self.subTest(origin=report["origin"], command="greet"):
            self.assertEqual(results["greet"], rejected_with(greet_text))
        with self.subTest(origin=report["origin"], command="core:channel_fetch"):
            fetch = results["core:channel_fetch"]
            self.assertEqual(fetch["state"], "rejected", fetch)
            self.assertNotEqual(fetch["text"], acl_text("core:channel_fetch"))

    def check_wrong_key_never_settles(self, report):
        self.assertTrue(report["hasHandler"], "no window.webkit.messageHandlers.velmor")
        self.assertEqual(report["wrongKey"], {"state": "pending"})
        self.assertEqual(report["nonString"], {"state": "pending"}, "a non-string message was answered")
        # The page hooked toJSON and JSON.stringify before calling: the
        # bridge's messages must not have shown it the run key.
        self.assertEqual(report["keySeen"], [])

    def check_nothing_opened(self, s):
        time.sleep(SETTLE_TIME)
        self.assertEqual(s.desktop.captured(), [], "opener:open_url opened a URL")
        self.assertEqual(s.state.find_requests(path="/opened-by-bridge"), [])

    def test_home_origin_and_a_foreign_frame(self):
        with Session(self.id()) as s:
            s.state.push_steps({"go": "/bridge.html"})
            app, window, _ = s.start_app()
            home = s.state.wait_report(host=HOME_HOST, event="bridge")
            self.assertEqual(home["origin"], f"https://{HOME_HOST}")
            self.check_origin(home, "Command greet not found")
            self.check_wrong_key_never_settles(home)

            # The bridge fixture embeds a frame of foreign.test: it gets no
            # bridge, and the bare message handler ignores it for want of
            # the key.
            frame = s.state.wait_report(host=FOREIGN_HOST, event="bridge")
            self.assertFalse(frame["topFrame"])
            # Page scripts act in the top-level document only.
            self.assertFalse(frame["hasInternals"], "a frame got the bridge")
            if frame["hasHandler"]:
                self.assertEqual(frame["wrongKey"], {"state": "pending"})
            self.check_nothing_opened(s)
            self.assertEqual(s.close(app, window), 0)

    def test_www_origin_is_remote(self):
        with Session(self.id()) as s:
            s.state.push_steps({"go": f"https://{WWW_HOST}/bridge.html"})
            app, window, _ = s.start_app()
            www = s.state.wait_report(host=WWW_HOST, event="bridge")
            self.assertTrue(www["topFrame"])
            self.check_origin(www, acl_text("greet"))
            self.check_wrong_key_never_settles(www)
            self.check_nothing_opened(s)
            self.assertEqual(s.close(app, window), 0)


if __name__ == "__main__":
    unittest.main()

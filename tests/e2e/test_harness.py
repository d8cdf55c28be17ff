"""Checks of the harness itself: if these fail, failures elsewhere say
nothing about the program under test."""

import ssl
import unittest
import urllib.request

from harness import FOREIGN_HOST, HOME_HOST, WWW_HOST, Session, run_tool


class HarnessTests(unittest.TestCase):
    def test_each_host_gets_its_own_site_over_trusted_https(self):
        # The system trust store (with the test CA bound into it) verifies
        # the server, and each Host gets its own content.
        cases = [(HOME_HOST, "/", b"Velmor end-to-end home"),
                 (WWW_HOST, "/page.html", b"A page of www.velmor.test"),
                 (FOREIGN_HOST, "/anything", b"A foreign page")]
        with Session(self.id(), window_manager=False) as s:
            context = ssl.create_default_context()
            for host, path, marker in cases:
                with self.subTest(host=host):
                    with urllib.request.urlopen(f"https://{host}{path}", context=context, timeout=10) as reply:
                        self.assertIn(marker, reply.read())
                    self.assertTrue(s.state.find_requests(host=host, path=path))

    def test_default_url_handler_records_what_gio_hands_it(self):
        urls = ["https://foreign.test/b?q#f", "http://foreign.test/plain", "mailto:someone@foreign.test",
                "tel:+15550100"]
        with Session(self.id(), window_manager=False) as s:
            for count, url in enumerate(urls, start=1):
                run_tool(["gio", "open", url], env=s.env)
                s.desktop.wait_captured(count, timeout=10)
            self.assertEqual(s.desktop.captured(), urls)


if __name__ == "__main__":
    unittest.main()

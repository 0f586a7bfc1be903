"""The English translations are whole: app/translations/corvane_en.ts holds exactly the texts
that the sources mark for translation (lupdate would change nothing), each with a finished English
form that keeps the text's printf conversions."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

ROOT = sys.argv.pop(1)
LUPDATE = sys.argv.pop(1)
TS = os.path.join(ROOT, "app", "translations", "corvane_en.ts")


def conversions(text):
    return re.findall(r"%[-0-9]*[a-zA-Z%]", text)


class TranslationsTest(unittest.TestCase):
    def test_the_file_is_what_lupdate_makes_of_the_sources(self):
        work = tempfile.mkdtemp(prefix="corvane_ts_")
        self.addCleanup(shutil.rmtree, work, True)
        copy = os.path.join(work, "corvane_en.ts")
        shutil.copy(TS, copy)
        subprocess.run([os.path.join(ROOT, "scripts", "translations"), copy], check=True,
                       env=dict(os.environ, LUPDATE=LUPDATE), timeout=120)
        with open(TS, encoding="utf-8") as a, open(copy, encoding="utf-8") as b:
            self.assertEqual(a.read(), b.read(), "run scripts/translations and translate")

    def test_every_text_has_a_finished_english_form_with_the_same_conversions(self):
        texts = 0
        for context in ET.parse(TS).getroot().iter("context"):
            name = context.find("name").text
            for message in context.iter("message"):
                texts += 1
                source = message.find("source").text
                translation = message.find("translation")
                where = f"{name}: {source!r}"
                self.assertNotIn(translation.get("type"), ("unfinished", "vanished", "obsolete"),
                                 where)
                self.assertTrue(translation.text, where)
                self.assertTrue(translation.text.isascii(), where + " -> " + translation.text)
                self.assertEqual(conversions(source), conversions(translation.text), where)
        self.assertGreater(texts, 50)


if __name__ == "__main__":
    unittest.main()

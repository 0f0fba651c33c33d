"""Exceptions and warnings of the package."""


class VelmoraError(Exception):
    """The library could not be loaded or refused a call."""


class DictionaryError(VelmoraError):
    """The segmentation dictionary did not load.

    `cause` is one of "path too long", "folder missing", "file missing",
    "file unreadable" and "file damaged"; `folder` is the folder tried;
    `detail` is the library's own sentence, when it gave one.
    """

    def __init__(self, cause, folder, detail=None):
        self.cause = cause
        self.folder = folder
        self.detail = detail
        super().__init__(
            "the dictionary did not load from %s: %s (%s; set VELMORA_DICT_DIR to the folder "
            "that holds it, or rebuild or reinstall)"
            % (folder, cause, detail or "the library reads nlpe.dict there")
        )


class VelmoraWarning(UserWarning):
    """What the caller should know of a request that still gave a result:
    characters GBK cannot hold replaced by the geta mark, an empty summary
    (EmptySummaryWarning)."""


class EmptySummaryWarning(VelmoraWarning):
    """A summary came out empty, and why, as the library decided it.

    `reason` names the library's reason ("few_full_stops", "no_sentence",
    "capacity", "percent", "no_text", ...), `text` is the library's sentence
    for it, and `hint` the arguments that give a summary ({"mode": "reader"},
    {"capacity": bytes needed}, {"sentences": 1}), or None. Filter this class
    to silence empty summaries alone:
    warnings.simplefilter("ignore", velmora.EmptySummaryWarning).
    """

    def __init__(self, message, reason="unknown", text="", hint=None):
        super().__init__(message)
        self.reason = reason
        self.text = text
        self.hint = hint


class UserDictWarning(VelmoraWarning):
    """A user dictionary line the segmenter skipped: its file, its line
    number and why."""

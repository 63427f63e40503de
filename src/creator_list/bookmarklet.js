// Creator export: run as a bookmark on the creator dashboard, it turns the
// page's creator table into creators_tiktok.csv. It reads the page only and
// sends nothing anywhere.
//
// The build trims every line and joins them into one line behind
// "javascript:", so each statement ends with a semicolon, comments stand on
// lines of their own, and the text stays ASCII (other characters as \u
// escapes). The browser percent-decodes a bookmark before running it: no "%"
// may be followed by two hex digits.
void (function () {
  const PROFILE_URL_PREFIX = @PROFILE_URL_PREFIX@;
  const FILE_NAME = "creators_tiktok.csv";
  const COLUMNS = [
    "Username", "Profile_URL", "PPS Rating", "Category", "Followers", "Audience Gender", "Audience Age",
    "Video Status", "GMV", "Items Sold", "Avg. Video Views", "Engagement Rate", "Action"
  ];
  const NAME_SPAN = "span.text-body-m-medium.text-neutral-text1.text-overflow-single";
  // Names the look-ahead rule cannot split right.
  const NAME_EXCEPTIONS = { tartecosmeticstarte: "tartecosmetics" };
  // Stops: ASCII upper case, white space, "|", bullet, lightning, variation selector 16.
  const NAME_PATTERN = /^([a-zA-Z0-9_.-]+?)(?=[A-Z\s|\u2022\u26A1\uFE0F]|$)/;
  const PPS_PATTERN = /PPS:\s*([0-9./-]+)/;
  const PROFILE_PATTERN = /PPS:[^,]*,\s*([^,]+),\s*\+?([\d.\w]+),\s*([A-Za-z]+\s*\d+%),\s*([\d-]+)/;
  const CATEGORY_PREFIX = /^[0-9./-]+\s*/;

  const cellTexts = function (row) {
    const texts = [];
    for (const cell of row.querySelectorAll("td, th")) {
      const text = cell.textContent.trim();
      if (text !== "") {
        texts.push(text);
      }
    }
    return texts;
  };

  const usernameOf = function (row, creatorText) {
    const span = row.querySelector(NAME_SPAN);
    const source = span ? span.textContent : creatorText;
    const ppsAt = source.indexOf("PPS:");
    const cut = (ppsAt === -1 ? source : source.slice(0, ppsAt)).trim();
    let name = cut;
    if (!span) {
      const match = NAME_PATTERN.exec(cut);
      if (match) {
        name = match[1];
      }
    }
    const half = name.length / 2;
    if (name.length > 2 && name.length % 2 === 0 && name.slice(0, half) === name.slice(half)) {
      name = name.slice(0, half);
    }
    if (Object.prototype.hasOwnProperty.call(NAME_EXCEPTIONS, name)) {
      name = NAME_EXCEPTIONS[name];
    }
    return name;
  };

  const recordOf = function (row, cells) {
    const creatorText = cells[0];
    let metrics;
    if (cells.length === 7) {
      metrics = cells.slice(1, 7);
    } else {
      metrics = [""].concat(cells.slice(1, 6));
    }
    while (metrics.length < 6) {
      metrics.push("");
    }
    const username = usernameOf(row, creatorText);
    const pps = PPS_PATTERN.exec(creatorText);
    const profile = PROFILE_PATTERN.exec(creatorText);
    const details = profile
      ? [profile[1].replace(CATEGORY_PREFIX, "").trim(), profile[2].trim(), profile[3].trim(), profile[4].trim()]
      : ["", "", "", ""];
    return [username, username === "" ? "" : PROFILE_URL_PREFIX + username, pps ? pps[1] : ""]
      .concat(details)
      .concat(metrics);
  };

  const records = [];
  for (const row of document.querySelectorAll("tr")) {
    const cells = cellTexts(row);
    if (cells.length < 5 || cells[0] === "Creator") {
      continue;
    }
    records.push(recordOf(row, cells));
  }
  if (records.length === 0) {
    alert("No creator data found on this page!");
    return;
  }

  const quoted = function (value) {
    return "\"" + String(value === undefined || value === null ? "" : value).replace(/"/g, "\"\"") + "\"";
  };
  const lines = [COLUMNS.join(",")];
  for (const record of records) {
    lines.push(record.map(quoted).join(","));
  }
  const link = document.createElement("a");
  link.setAttribute("href", "data:text/csv;charset=utf-8," + encodeURIComponent(lines.join("\n")));
  link.setAttribute("download", FILE_NAME);
  document.body.appendChild(link);
  link.click();
  document.body.removeChild(link);
})();

// The media rail: the player laid over a short-video site's page, what the player knows of each
// site, and who is signed in there.
//
// The shell evaluates this whole text with every rail call, followed by a call of corvantelMedia.
// The page sees only the three functions corvantelMedia, corvantelMediaSites and
// corvantelMediaAccount, the player in window.__corvantelMedia, the account reader's mark in
// window.__corvantelMediaAccount and, for a page's start-up hook, the player's key handler in
// window.__corvantelMediaInput; everything else lives inside this closure, or in the player's
// closed shadow root, so the site's scripts can neither read nor trip over it. Each evaluation
// makes a new closure and only replaces the three functions: what lasts in the page (the player,
// the account reader's timers and the one account-menu answer) stays with the closure that made it.
// It runs inside the site's own page: it builds everything from DOM calls (a page that enforces
// Trusted Types refuses markup), sets every text the site supplies as text, and talks back only
// through attributes on the page's root element.

(function () {
// The value of a page global that a script set (this one, or a page's start-up hook). The DOM
// shows each of the site's elements by its id, and each frame by its name, as a property of the
// window too: such a property is none of the window's own, so a site's element named like one of
// these globals never passes for it.
function pageGlobal(name) {
  return Object.prototype.hasOwnProperty.call(window, name) ? window[name] : undefined;
}

// --- helpers shared by the readers -------------------------------------------------------------

var k = (function () {
  function all(root, selector) {
    try {
      return Array.from((root || document).querySelectorAll(selector));
    } catch (e) {
      return [];
    }
  }
  function one(root, selector) {
    try {
      return (root || document).querySelector(selector);
    } catch (e) {
      return null;
    }
  }
  // Rendered text, trimmed.
  function text(element) {
    if (!element) return '';
    var t = element.innerText;
    if (typeof t !== 'string') t = element.textContent || '';
    return t.trim();
  }
  function path(link) {
    try {
      return new URL(link.getAttribute('href') || '', location.href).pathname;
    } catch (e) {
      return '';
    }
  }
  function decode(t) {
    try {
      return decodeURIComponent(t);
    } catch (e) {
      return t;
    }
  }
  // "@name" from a path holding "/@name", up to the next slash or question mark.
  function handleIn(p) {
    var at = p.indexOf('@');
    if (at < 0) return '';
    var rest = p.slice(at);
    var end = rest.search(/[\/?]/);
    return decode(end < 0 ? rest : rest.slice(0, end));
  }
  function onSite(domain) {
    var host = location.hostname;
    return host === domain || host.endsWith('.' + domain);
  }
  function imageAddress(element) {
    var img = element && (element.tagName === 'IMG' ? element : one(element, 'img'));
    return img ? img.currentSrc || img.src || '' : '';
  }
  // The value of a JSON string found inside a script's text (between its quotes, still escaped);
  // the empty text when it is no valid JSON string.
  function jsonText(escaped) {
    try {
      var value = JSON.parse('"' + escaped + '"');
      return typeof value === 'string' ? value : '';
    } catch (e) {
      return '';
    }
  }
  function scripts() {
    return all(document, 'script')
      .map(function (s) {
        return s.textContent || '';
      })
      .join('\n');
  }
  return {
    all: all,
    one: one,
    text: text,
    path: path,
    decode: decode,
    handleIn: handleIn,
    onSite: onSite,
    imageAddress: imageAddress,
    jsonText: jsonText,
    scripts: scripts,
  };
})();

// --- site readers --------------------------------------------------------------------------------

function corvantelMediaSites() {
  function hook(name) {
    return '[data-e2e="' + name + '"]';
  }
  function hooks() {
    return Array.from(arguments).map(hook).join(',');
  }

  var tiktok = {
    match: function () {
      return k.onSite('tiktok.com');
    },
    root: function (video) {
      var first = video.closest('article,' + hook('recommend-list-item-container'));
      if (first && k.one(first, hook('like-icon'))) return first;
      return video.closest(hook('anchoring-player-column')) || k.one(document, hook('anchoring-player-column')) || first;
    },
    likeButton: function (root) {
      return k.one(root, hooks('like-icon', 'browse-like-icon'));
    },
    liked: function (root) {
      var button = this.likeButton(root);
      return !!button && button.getAttribute('aria-pressed') === 'true';
    },
    likeCount: function (root) {
      return k.text(k.one(root, hooks('like-count', 'browse-like-count')));
    },
    commentButton: function (root) {
      return k.one(root, hooks('comment-icon', 'browse-comment-icon'));
    },
    commentCount: function (root) {
      return k.text(k.one(root, hooks('comment-count', 'browse-comment-count')));
    },
    info: function (root) {
      var place = root;
      if (!k.one(root, hook('video-desc'))) {
        var layer = k.one(document, hook('anchoring-description-layer'));
        if (layer && layer.parentElement) place = layer.parentElement;
      }
      var links = k.all(place, 'a[href]').filter(function (a) {
        return k.path(a).startsWith('/@');
      });
      var name = k.text(k.one(place, hook('video-author-uniqueid')));
      if (!name) {
        for (var i = 0; i < links.length && !name; i++) name = k.text(links[i]);
      }
      var avatar = k.one(place, hook('video-author-avatar'));
      return {
        avatar: avatar ? k.imageAddress(avatar) : '',
        handle: links.length ? k.handleIn(k.path(links[0])) : '',
        name: name,
        caption: k.text(k.one(place, hook('video-desc'))),
        music: k.text(k.one(place, hooks('video-music', 'browse-music') + ',a[href*="/music/"]')),
      };
    },
    commentList: function () {
      var names = k.all(document, hook('comment-username-1'));
      if (!names.length) return null;
      var holder = names[0];
      while (
        holder &&
        !names.every(function (n) {
          return holder.contains(n);
        })
      )
        holder = holder.parentElement;
      if (!holder) return null;
      return holder.closest('aside,section') || holder;
    },
    comments: function (list) {
      var names = k.all(list, hook('comment-username-1'));
      function count(element) {
        return names.filter(function (n) {
          return element.contains(n);
        }).length;
      }
      return names.slice(0, 300).map(function (name) {
        var item = name;
        while (item.parentElement && item.parentElement !== list && count(item.parentElement) === 1)
          item = item.parentElement;
        var likeButton = k.all(item, '[role="button"]').find(function (b) {
          return (b.getAttribute('aria-label') || '').startsWith('Like');
        });
        var likes = k.text(likeButton);
        if (likeButton && !likes) {
          var found = /([\d.,]+[KMB]?)\s+likes?/i.exec(likeButton.getAttribute('aria-label') || '');
          likes = found ? found[1] : '';
        }
        return {
          author: k.text(name),
          text: k.text(k.one(item, hook('comment-level-1'))),
          likes: likes,
          avatar: k.imageAddress(k.one(item, 'img')),
        };
      });
    },
    more: function (list) {
      var target = list.scrollHeight > list.clientHeight + 10 ? list : null;
      if (!target) {
        target =
          k.all(list, 'div').find(function (d) {
            return d.scrollHeight > d.clientHeight + 10;
          }) || null;
      }
      if (target) target.scrollTop = target.scrollHeight;
    },
    closeComments: function () {
      var list = this.commentList();
      function labelled(root, labels) {
        return k.all(root, 'button').find(function (b) {
          return labels.indexOf(b.getAttribute('aria-label')) >= 0;
        });
      }
      var button = (list && labelled(list, ['exit', 'Close'])) || labelled(document, ['exit']);
      if (button) button.click();
      else if (location.pathname.indexOf('/video/') >= 0) history.back();
    },
  };

  var shorts = {
    match: function () {
      return k.onSite('youtube.com');
    },
    root: function (video) {
      return (
        video.closest('ytd-reel-video-renderer') ||
        k.one(document, 'ytd-reel-video-renderer[is-active]') ||
        k.one(document, 'ytd-shorts ytd-reel-video-renderer')
      );
    },
    info: function (root) {
      var channel = k.all(root, 'a[href]').find(function (a) {
        return k.path(a).startsWith('/@');
      });
      var handle = channel ? k.text(channel) || k.handleIn(k.path(channel)) : '';
      var title = k.one(root, 'yt-shorts-video-title-view-model') || k.one(root, 'h2');
      var music = k.one(
        root,
        'ytd-reel-sound-metadata-renderer,yt-reel-sound-metadata-view-model,a[href*="/source/"][href*="/shorts"]'
      );
      return {
        avatar: k.imageAddress(k.one(root, 'yt-reel-channel-bar-view-model')),
        handle: handle,
        caption: k.text(title),
        music: k.text(music),
      };
    },
    likeButton: function (root) {
      return k.one(root, 'like-button-view-model button,#like-button button,#like-button');
    },
    label: function (host) {
      if (!host) return '';
      var label = k.one(host, '.ytSpecButtonShapeWithLabelLabel,.yt-spec-button-shape-with-label__label');
      return k.text(label) || k.text(host);
    },
    likeCount: function (root) {
      return this.label(k.one(root, 'like-button-view-model,#like-button'));
    },
    liked: function (root) {
      var button = this.likeButton(root);
      return !!button && button.getAttribute('aria-pressed') === 'true';
    },
    commentButton: function (root) {
      return (
        k.one(root, '#comments-button button') ||
        k.one(root, 'reel-action-bar-view-model like-button-view-model ~ button-view-model button')
      );
    },
    commentCount: function (root) {
      var button = this.commentButton(root);
      return button ? this.label(button.closest('button-view-model,#comments-button')) : '';
    },
    panel: function () {
      return k.one(document, 'ytd-engagement-panel-section-list-renderer[target-id="engagement-panel-comments-section"]');
    },
    open: function () {
      var panel = this.panel();
      return !!panel && panel.getAttribute('visibility') === 'ENGAGEMENT_PANEL_VISIBILITY_EXPANDED';
    },
    commentList: function () {
      if (!this.open()) return null;
      var panel = this.panel();
      return k.one(panel, 'ytd-item-section-renderer#sections #contents,ytd-item-section-renderer #contents') || panel;
    },
    comments: function (list) {
      var threads = Array.from(list.children).filter(function (c) {
        return c.tagName === 'YTD-COMMENT-THREAD-RENDERER';
      });
      return threads.slice(0, 300).map(function (thread) {
        var element = k.one(thread, '#comment,ytd-comment-view-model,ytd-comment-renderer') || thread;
        var data = element.commentEntity || {};
        var author = data.author || {};
        var properties = data.properties || {};
        var toolbar = data.toolbar || {};
        function pick(selector) {
          return k.text(k.one(element, selector));
        }
        return {
          author: pick('#author-text') || String(author.displayName || ''),
          text: pick('#content-text') || String((properties.content && properties.content.content) || ''),
          likes: pick('#vote-count-middle') || String(toolbar.likeCountNotliked || '').trim(),
          avatar: k.imageAddress(k.one(element, '#author-thumbnail')) || String(author.avatarThumbnailUrl || ''),
        };
      });
    },
    more: function (list) {
      var section = list.closest('ytd-item-section-renderer');
      if (section && typeof section.renderChunk_ === 'function') {
        try {
          section.renderChunk_();
        } catch (e) {}
      }
      var pending = k.all(section || list, 'ytd-continuation-item-renderer').filter(function (c) {
        return !c.closest('ytd-comment-replies-renderer');
      });
      var last = pending[pending.length - 1];
      if (last && typeof last.triggerContinuation === 'function') last.triggerContinuation();
    },
    closeComments: function () {
      if (!this.open()) return;
      var panel = this.panel();
      var button = k.one(panel, '#visibility-button button');
      if (button) button.click();
      else panel.setAttribute('visibility', 'ENGAGEMENT_PANEL_VISIBILITY_HIDDEN');
    },
  };

  // Instagram writes its words in the person's language: its parts are found by where they link
  // and how they sit, a label only where nothing else tells them apart.
  var profilePath = /^\/([A-Za-z0-9_.]+)\/(reels\/)?$/;
  var followWords = ['follow', 'following', '팔로우', '팔로잉', 'フォローする', 'フォロー中', '关注', '已关注', 'seguir', 'siguiendo'];
  function profileLinks(root) {
    return k.all(root, 'a[href]').filter(function (a) {
      return profilePath.test(k.path(a));
    });
  }
  function profilePicture(root) {
    var links = profileLinks(root);
    for (var i = 0; i < links.length; i++) {
      var img = k.one(links[i], 'img');
      if (img) return { img: img, handle: profilePath.exec(k.path(links[i]))[1] };
    }
    return null;
  }
  function column(root) {
    var buttons = k.all(root, '[role="button"]').filter(function (b) {
      return k.one(b, 'svg') && !b.closest('a');
    });
    for (var i = 0; i < buttons.length; i++) {
      for (var up = buttons[i].parentElement; up && root.contains(up); up = up.parentElement) {
        if (k.one(up, 'video')) break;
        var held = buttons.filter(function (b) {
          return up.contains(b);
        });
        if (held.length >= 4) return held;
        if (up === root) break;
      }
    }
    return [];
  }
  var countPattern = /^(?:좋아요\s*)?([\d.,]+[KM천만]?)(?:\s*개|\s+likes?)$/i;

  var reels = {
    match: function () {
      return k.onSite('instagram.com');
    },
    root: function (video) {
      var element = video;
      while (element.parentElement && k.all(element.parentElement, 'video').length === 1) element = element.parentElement;
      return element;
    },
    info: function (root) {
      var links = profileLinks(root);
      var handle = links.length ? profilePath.exec(k.path(links[0]))[1] : '';
      var picture = profilePicture(root);
      var music = '';
      k.all(root, 'a[href*="/reels/audio/"]').some(function (a) {
        music = (k.text(a).split('\n')[0] || '').trim();
        return !!music;
      });
      var caption = '';
      k.all(root, 'div[dir="auto"],h1').forEach(function (element) {
        var t = k.text(element);
        var last = element.lastChild;
        var tail = !last ? '' : last.nodeType === 1 ? k.text(last) : (last.textContent || '').trim();
        if ((tail.startsWith('…') || tail.startsWith('...')) && t.endsWith(tail)) t = t.slice(0, t.length - tail.length).trim();
        if (!t || followWords.indexOf(t.toLowerCase()) >= 0 || t === music) return;
        if (t.length > caption.length) caption = t;
      });
      return {
        handle: handle ? '@' + handle : '',
        avatar: picture && picture.handle === handle ? picture.img.currentSrc || picture.img.src : '',
        music: music,
        caption: caption,
      };
    },
    likeButton: function (root) {
      return column(root)[0] || null;
    },
    commentButton: function (root) {
      return column(root)[1] || null;
    },
    liked: function (root) {
      var button = this.likeButton(root);
      var svg = button && k.one(button, 'svg');
      if (!svg) return false;
      var label = svg.getAttribute('aria-label');
      if (label === 'Unlike' || label === '좋아요 취소') return true;
      var rgb = /(\d+)\D+(\d+)\D+(\d+)/.exec(getComputedStyle(svg).color || '');
      return !!rgb && +rgb[1] > 200 && +rgb[2] < 100 && +rgb[3] < 120;
    },
    likeCount: function (root) {
      var element = this.likeButton(root);
      while (element && !element.nextElementSibling && element !== root) element = element.parentElement;
      return element && element !== root ? k.text(element.nextElementSibling) : '';
    },
    commentCount: function (root) {
      return k.text(this.commentButton(root));
    },
    dialog: function () {
      return (
        k.all(document, '[role="dialog"]').find(function (d) {
          if (k.one(d, 'a[href*="/c/"] time')) return true;
          var close = k.all(d, 'svg').some(function (s) {
            var l = s.getAttribute('aria-label');
            return l === 'Close' || l === '닫기';
          });
          return close && /Comments|댓글/.test(k.text(d));
        }) || null
      );
    },
    commentList: function () {
      var dialog = this.dialog();
      if (!dialog) return null;
      return (
        k.all(dialog, 'div').find(function (d) {
          var overflow = getComputedStyle(d).overflowY;
          return (overflow === 'auto' || overflow === 'scroll') && k.one(d, 'a[href*="/c/"] time');
        }) || dialog
      );
    },
    comments: function (list) {
      var taken = [];
      var out = [];
      k.all(list, 'a[href*="/c/"] time').some(function (time) {
        var item = time.parentElement;
        while (item && item !== list && !profilePicture(item)) item = item.parentElement;
        if (!item || item === list || taken.indexOf(item) >= 0) return false;
        taken.push(item);
        var picture = profilePicture(item);
        var authorLink = k.all(item, 'a[href]').find(function (a) {
          return !k.one(a, 'img') && !k.one(a, 'time') && k.text(a);
        });
        var body = k.all(item, 'span[dir="auto"]').find(function (s) {
          return (
            !s.closest('a,[role="button"]') &&
            !(authorLink && s.contains(authorLink)) &&
            !k.one(s, 'time') &&
            k.text(s)
          );
        });
        var likes = '';
        k.all(item, '[role="button"]').some(function (b) {
          var found = countPattern.exec(k.text(b));
          if (found) likes = found[1];
          return !!found;
        });
        out.push({
          author: authorLink ? k.text(authorLink) : picture.handle,
          text: k.text(body),
          likes: likes,
          avatar: picture.img.currentSrc || picture.img.src || '',
        });
        return out.length >= 300;
      });
      return out;
    },
    more: function (list) {
      list.scrollTop = list.scrollHeight;
    },
    closeComments: function () {
      var dialog = this.dialog();
      var svg =
        dialog &&
        k.all(dialog, 'svg').find(function (s) {
          var l = s.getAttribute('aria-label');
          return l === 'Close' || l === '닫기';
        });
      var button = svg && svg.closest('[role="button"],button');
      if (button) button.click();
    },
  };

  return [tiktok, shorts, reels];
}

// --- the signed-in account -----------------------------------------------------------------------

function accountReaders() {
  function tiktok() {
    // An element with that id is a window property of the same name too: only data counts.
    var data = window.__UNIVERSAL_DATA_FOR_REHYDRATION__;
    if (!data || data instanceof Element) {
      var element = document.getElementById('__UNIVERSAL_DATA_FOR_REHYDRATION__');
      try {
        data = element ? JSON.parse(element.textContent) : null;
      } catch (e) {
        data = null;
      }
    }
    var scope = data && data.__DEFAULT_SCOPE__;
    var context = scope && scope['webapp.app-context'];
    var user = context && context.user;
    if (user && typeof user.uniqueId === 'string' && user.uniqueId) return '@' + user.uniqueId;
    var link = k.one(document, '[data-e2e="nav-profile"]');
    var name = link && /^\/@([^\/?]+)/.exec(k.path(link));
    return name ? '@' + name[1] : '';
  }

  function instagram() {
    var t = k.scripts();
    var viewer = t.indexOf('"PolarisViewer",[],{"data":{');
    if (viewer >= 0) {
      var found = /"username":"([A-Za-z0-9_.]+)"/.exec(t.slice(viewer, viewer + 20000 + 28));
      if (found) return '@' + found[1];
    }
    var direct = /"xdt_viewer":\{"user":\{"username":"((?:[^"\\]|\\.)*)"/.exec(t);
    var name = direct ? k.jsonText(direct[1]) : '';
    if (name) return '@' + name;
    // A profile's address alone: a slash, the name as the site writes it, a slash.
    var image = k.all(document, 'a[href] img').find(function (img) {
      return /^\/[A-Za-z0-9_.]+\/$/.test(k.path(img.closest('a[href]')));
    });
    return image ? '@' + k.path(image.closest('a[href]')).slice(1, -1) : '';
  }

  // Only the first viewer object counts, and only a username that comes before any object nested
  // in it: a later one, or one further in, may be someone else's.
  function threads() {
    var t = k.scripts();
    var viewer = t.indexOf('"viewer":{');
    if (viewer < 0) return '';
    var found = /^[^{}]*?"username":"((?:[^"\\]|\\.)*)"/.exec(t.slice(viewer + '"viewer":{'.length));
    var name = found ? k.jsonText(found[1]) : '';
    return name ? '@' + name : '';
  }

  // The account menu is asked once per page load; every later reading gets the same answer. The
  // readers are made once per page (the account reader runs once), so the answer lives here.
  var accountMenu = null;
  function youtube() {
    var config = window.ytcfg;
    function setting(key) {
      if (!config) return undefined;
      if (typeof config.get === 'function') return config.get(key);
      return config.data_ ? config.data_[key] : undefined;
    }
    if (!setting('LOGGED_IN')) return '';
    var cookies = document.cookie.split(';').map(function (c) {
      return c.trim();
    });
    var secret = '';
    ['SAPISID', '__Secure-3PAPISID'].some(function (name) {
      var entry = cookies.find(function (c) {
        return c.startsWith(name + '=');
      });
      if (entry) secret = entry.slice(name.length + 1);
      return !!entry;
    });
    if (!secret) return '';
    if (!accountMenu) accountMenu = askAccountMenu(setting, secret);
    return accountMenu;
  }

  async function askAccountMenu(setting, secret) {
    try {
      var origin = location.origin;
      var seconds = Math.floor(Date.now() / 1000);
      var digest = await crypto.subtle.digest('SHA-1', new TextEncoder().encode(seconds + ' ' + secret + ' ' + origin));
      var hex = Array.from(new Uint8Array(digest))
        .map(function (b) {
          return b.toString(16).padStart(2, '0');
        })
        .join('');
      var response = await fetch(origin + '/youtubei/v1/account/account_menu?prettyPrint=false', {
        method: 'POST',
        credentials: 'include',
        headers: {
          'content-type': 'application/json',
          authorization: 'SAPISIDHASH ' + seconds + '_' + hex,
          'x-origin': origin,
          'x-goog-authuser': String(setting('SESSION_INDEX') || 0),
        },
        body: JSON.stringify({ context: setting('INNERTUBE_CONTEXT') }),
      });
      var answer = await response.json();
      var header = answer.actions[0].openPopupAction.popup.multiPageMenuRenderer.header.activeAccountHeaderRenderer;
      function said(t) {
        if (!t) return '';
        if (typeof t.simpleText === 'string') return t.simpleText;
        return (t.runs || [])
          .map(function (r) {
            return r.text || '';
          })
          .join('');
      }
      return said(header.channelHandle) || said(header.accountName);
    } catch (e) {
      return '';
    }
  }

  function x() {
    var link = k.one(document, '[data-testid="AppTabBar_Profile_Link"]');
    var name = link && /^\/(\w+)$/.exec(k.path(link));
    if (name) return '@' + name[1];
    var avatar = k.one(document, '[data-testid="SideNav_AccountSwitcher_Button"] [data-testid^="UserAvatar-Container-"]');
    var rest = avatar ? avatar.getAttribute('data-testid').slice('UserAvatar-Container-'.length) : '';
    return /^\w+$/.test(rest) ? '@' + rest : '';
  }

  return [
    { domains: ['tiktok.com'], read: tiktok },
    { domains: ['instagram.com'], read: instagram },
    { domains: ['threads.net', 'threads.com'], read: threads },
    { domains: ['youtube.com'], read: youtube },
    { domains: ['x.com', 'twitter.com'], read: x },
  ];
}

function corvantelMediaAccount() {
  if (pageGlobal('__corvantelMediaAccount')) return;
  var site = accountReaders().find(function (s) {
    return s.domains.some(k.onSite);
  });
  if (!site) return;
  window.__corvantelMediaAccount = true;
  var running = false;
  var readings = 0;

  function reading() {
    return Promise.resolve()
      .then(site.read)
      .catch(function () {
        return '';
      })
      .then(function (answer) {
        var handle = Array.from(typeof answer === 'string' ? answer : answer == null ? '' : String(answer))
          .slice(0, 80)
          .join('');
        document.documentElement.setAttribute('data-corvantel-account', handle);
        return handle;
      });
  }
  // Some sites know who is signed in only once their page has settled: ask again every 5 s
  // while the answer is empty, for two minutes.
  function readUntilKnown() {
    running = true;
    readings = 0;
    function next(handle) {
      if (handle || readings >= 24) {
        running = false;
        return;
      }
      readings++;
      setTimeout(function () {
        reading().then(next);
      }, 5000);
    }
    reading().then(next);
  }
  function readAgain() {
    if (running) return;
    running = true;
    reading().then(function () {
      running = false;
    });
  }
  readUntilKnown();
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) readAgain();
  });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'visible') readAgain();
  });
}

// --- the player ------------------------------------------------------------------------------------

function mediaPlayer(icons, soundKey) {
  var STUCK_MS = 12000;
  var SETTLE_MS = 1000;
  var SLIDE_MS = 320;
  var STEP_LOCK_MS = 600;
  var TURNING_MS = 4000;
  var LANDING_MS = 900;
  var WHEEL_STEP = 40;
  var WHEEL_QUIET_MS = 250;
  var AWAKE_MS = 2000;
  var WIDE_PX = 720;
  var LIMITS = { handle: 80, name: 80, caption: 600, music: 120 };
  var root = document.documentElement;
  var SVG = 'http://www.w3.org/2000/svg';

  var state = {
    playing: true,
    focus: false,
    sound: storedSound() !== 'off',
    front: null,
    way: 1,
  };
  var words = {
    answer: 'The answer is here',
    paused: 'Paused while you read it',
    keep: 'Keep watching',
    comments: 'Comments',
    none: 'No comments yet',
    close: 'Close',
    stuck: 'No video came',
    stuckWhy: 'Some sites send no videos until you sign in.',
    again: 'Try again',
  };

  function storedSound() {
    try {
      return localStorage.getItem(soundKey);
    } catch (e) {
      return null;
    }
  }
  function storeSound() {
    try {
      localStorage.setItem(soundKey, state.sound ? 'on' : 'off');
    } catch (e) {}
  }
  function now() {
    return performance.now();
  }

  // Icons are drawn from their path data alone; the SVG text itself is never parsed as markup.
  function icon(name) {
    var svg = document.createElementNS(SVG, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('aria-hidden', 'true');
    var source = typeof icons[name] === 'string' ? icons[name] : '';
    var pattern = /\sd="([^"]*)"/g;
    var found;
    while ((found = pattern.exec(source))) {
      var path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', found[1]);
      path.setAttribute('fill', 'currentColor');
      svg.appendChild(path);
    }
    return svg;
  }
  function make(tag, className, parent) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (parent) parent.appendChild(element);
    return element;
  }
  // Texts and attributes are written only when they change, so the page lays nothing out again
  // and a site's observers see nothing.
  function setText(element, value) {
    if (element.textContent !== value) element.textContent = value;
  }
  function setAttribute(element, name, value) {
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }
  function toggle(element, name, on) {
    if (element.hasAttribute(name) !== !!on) element.toggleAttribute(name, !!on);
  }

  // --- the element and its look ---
  var host = document.createElement('corvantel-media');
  var shadow = host.attachShadow({ mode: 'closed' });
  var style = make('style', '', shadow);
  style.textContent = [
    ':host{all:initial;position:fixed;inset:0;z-index:2147483647;display:none;background:#000;color:#fff;',
    'font:14px/20px system-ui,sans-serif;--ground:#fff;--ink:#161616;--sheet:#fff;--line:rgb(0 0 0/10%)}',
    '@media (prefers-color-scheme:dark){:host{--ground:#161616;--ink:#f2f2f2;--sheet:#222;--line:rgb(255 255 255/12%)}}',
    ':host([data-on]),:host([data-held]){display:block}',
    // Held without focus, the site's page shows under the frosted pane: nothing else of the player.
    ':host([data-held]:not([data-on])){background:transparent}',
    ':host(:not([data-on])) .stage,:host(:not([data-on])) .ring,:host(:not([data-on])) .centre,',
    ':host(:not([data-on])) .bar,:host(:not([data-on])) .actions,:host(:not([data-on])) .info,',
    ':host(:not([data-on])) .panel,:host(:not([data-on])) .stuck{display:none}',
    ':host([data-on][data-wide][data-comments]){background:var(--ground)}',
    'button{all:unset;cursor:pointer;transition:transform 140ms,background-color 220ms,color 220ms}',
    'button:active{transform:scale(.97)}',
    '.stage{position:absolute;inset:0;overflow:hidden;background:#000}',
    ':host([data-wide][data-comments]) .stage,:host([data-wide][data-comments]) .ring,',
    ':host([data-wide][data-comments]) .centre,:host([data-wide][data-comments]) .bar{right:392px}',
    ':host([data-wide][data-comments]) .stage{border-radius:16px}',
    'canvas{position:absolute;inset:0;width:100%;height:100%;will-change:transform}',
    '.ring{position:absolute;left:50%;top:50%;width:28px;height:28px;margin:-17px;border:3px solid rgb(255 255 255/30%);',
    'border-top-color:#fff;border-radius:50%;animation:turn .8s linear infinite;display:none}',
    ':host([data-loading]) .ring{display:block}',
    '@keyframes turn{to{transform:rotate(1turn)}}',
    '.centre{position:absolute;inset:0;display:none;place-items:center;pointer-events:none}',
    '.centre span{display:grid;padding:18px;border-radius:50%;background:rgb(0 0 0/40%);backdrop-filter:blur(16px)}',
    '.centre svg{width:28px;height:28px}',
    ':host([data-paused]) .centre{display:grid}',
    '.bar{position:absolute;left:0;right:0;bottom:0;padding:32px 12px 12px;display:flex;gap:8px;align-items:center;',
    'background:linear-gradient(transparent,rgb(0 0 0/55%));opacity:0;transition:opacity 220ms}',
    '.bar button{width:36px;height:36px;border-radius:50%;display:grid;place-items:center}',
    '.bar svg{width:20px;height:20px}',
    '.sound{position:relative}',
    '.sound[data-off]::after{content:"";position:absolute;left:8px;right:8px;top:17px;height:2px;background:currentColor;transform:rotate(-45deg)}',
    '.track{flex:1;height:20px;display:flex;align-items:center;cursor:pointer}',
    '.track span{flex:1;height:4px;background:rgb(255 255 255/28%);border-radius:2px;overflow:hidden}',
    '.track i{display:block;height:100%;background:#fff;transform-origin:0 0;transform:scaleX(0)}',
    '.actions{position:absolute;right:12px;bottom:76px;display:flex;flex-direction:column;gap:16px;opacity:0;transition:opacity 220ms}',
    '.actions button{display:flex;flex-direction:column;align-items:center;gap:4px;font:bold 12px/16px system-ui,sans-serif;',
    'text-shadow:0 1px 2px rgb(0 0 0/60%)}',
    '.actions button>span{width:44px;height:44px;border-radius:50%;display:grid;place-items:center;background:rgb(0 0 0/35%)}',
    '.actions svg{width:24px;height:24px}',
    '.like[aria-pressed="true"]>span{background:#fff;color:#161616}',
    '.info{position:absolute;left:16px;right:88px;bottom:60px;opacity:0;transition:opacity 220ms;text-shadow:0 1px 2px rgb(0 0 0/60%)}',
    ':host([data-wide][data-comments]) .info{right:480px}',
    '.who{display:flex;gap:8px;align-items:center}',
    '.face{width:32px;height:32px;border-radius:50%;background:rgb(255 255 255/25%);object-fit:cover}',
    '.handle{font-weight:bold}.name{font-size:12px;opacity:.85}',
    '.caption{margin-top:6px;display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:2;overflow:hidden;cursor:pointer}',
    '.caption[data-open]{-webkit-line-clamp:8}',
    '.music{margin-top:4px;font-size:12px;display:flex;gap:4px;align-items:center}.music svg{width:16px;height:16px}',
    ':host([data-paused]) .bar,:host([data-awake]) .bar,:host([data-paused]) .actions,:host([data-awake]) .actions,',
    ':host([data-comments]) .actions,:host([data-paused]) .info[data-has],:host([data-awake]) .info[data-has]{opacity:1}',
    ':host([data-comments]:not([data-wide])) .info{opacity:0!important}',
    ':host([data-stuck]) .ring,:host([data-stuck]) .centre,:host([data-stuck]) .bar,:host([data-stuck]) .actions,',
    ':host([data-stuck]) .info{display:none}',
    '.panel{position:absolute;left:0;right:0;bottom:0;height:68%;background:var(--sheet);color:var(--ink);',
    'border-radius:24px 24px 0 0;font-size:16px;line-height:22px;display:flex;flex-direction:column;',
    'transform:translateY(100%);transition:transform 220ms}',
    ':host([data-comments]) .panel{transform:none;transition-duration:560ms}',
    ':host([data-wide]) .panel{left:auto;top:0;width:380px;height:auto;border-radius:16px;transform:translateX(110%)}',
    ':host([data-wide][data-comments]) .panel{transform:none}',
    ':host([data-still]) .panel{transition:none}',
    '.grip{width:36px;height:4px;border-radius:2px;background:var(--line);margin:8px auto 0}',
    '.head{display:flex;align-items:center;gap:8px;padding:12px 16px;border-bottom:1px solid var(--line);font-weight:bold}',
    '.head .total{flex:1;opacity:.6;font-weight:normal}.head button{width:32px;height:32px;display:grid;place-items:center}',
    '.head svg{width:20px;height:20px}',
    '.list{flex:1;overflow-y:auto;padding:8px 16px}',
    '.row{display:flex;gap:12px;min-height:56px;padding:6px 0}',
    '.row img,.row .blank{width:40px;height:40px;border-radius:50%;flex:none;background:var(--line);object-fit:cover}',
    '.row .author{font-size:13px;opacity:.7}.row .likes{font-size:12px;opacity:.7;display:flex;gap:2px;align-items:center}',
    '.row .likes svg{width:12px;height:12px}',
    '.list .ring{position:static;display:block;margin:24px auto;border-color:var(--line);border-top-color:var(--ink)}',
    '.pane{position:absolute;inset:0;display:none;place-items:center;text-align:center}',
    '.held{background:rgb(20 20 20/32%);backdrop-filter:blur(18px) saturate(1.2)}',
    ':host([data-held]) .held{display:grid}',
    '.stuck{background:#000}:host([data-stuck]) .stuck{display:grid}',
    '.card h2{margin:0 0 8px;font-size:20px;line-height:28px;font-weight:bold}.card p{margin:0 auto 16px;max-width:320px}',
    '.card button{background:#fff;color:#161616;height:40px;padding:0 20px;border-radius:20px;font-weight:bold;display:inline-flex;align-items:center}',
    '@media (prefers-reduced-motion:reduce){.panel,:host([data-comments]) .panel{transition:none}}',
  ].join('');

  var stage = make('div', 'stage', shadow);
  var canvases = [make('canvas', '', stage), make('canvas', '', stage)];
  var current = 0;
  var ring = make('div', 'ring', shadow);
  var centre = make('div', 'centre', shadow);
  make('span', '', centre).appendChild(icon('play'));

  var bar = make('div', 'bar', shadow);
  var playButton = make('button', 'play', bar);
  var track = make('div', 'track', bar);
  var trackFill = make('i', '', make('span', '', track));
  var soundButton = make('button', 'sound', bar);
  soundButton.appendChild(icon('volume'));

  var actions = make('div', 'actions', shadow);
  var likeButton = make('button', 'like', actions);
  var likeIcon = make('span', '', likeButton);
  var likeCount = make('b', '', likeButton);
  var commentButton = make('button', 'comment', actions);
  make('span', '', commentButton).appendChild(icon('chat'));
  var commentCount = make('b', '', commentButton);

  var panel = make('div', 'panel', shadow);
  make('div', 'grip', panel);
  var head = make('div', 'head', panel);
  var panelTitle = make('span', 'title', head);
  var panelTotal = make('span', 'total', head);
  var closeButton = make('button', 'close', head);
  closeButton.appendChild(icon('close'));
  var list = make('div', 'list', panel);

  var held = make('div', 'pane held', shadow);
  var heldCard = make('div', 'card', held);
  var heldTitle = make('h2', '', heldCard);
  var heldText = make('p', '', heldCard);
  var keepButton = make('button', 'keep', heldCard);
  var stuckPane = make('div', 'pane stuck', shadow);
  var stuckCard = make('div', 'card', stuckPane);
  var stuckTitle = make('h2', '', stuckCard);
  var stuckText = make('p', '', stuckCard);
  var againButton = make('button', 'again', stuckCard);

  var info = make('div', 'info', shadow);
  var who = make('div', 'who', info);
  var face = make('img', 'face', who);
  face.referrerPolicy = 'no-referrer';
  face.alt = '';
  var names = make('div', '', who);
  var handleLine = make('div', 'handle', names);
  var nameLine = make('div', 'name', names);
  var captionLine = make('div', 'caption', info);
  var musicLine = make('div', 'music', info);

  var wordPlaces = {
    answer: [heldTitle],
    paused: [heldText],
    keep: [keepButton],
    comments: [panelTitle],
    close: [],
    stuck: [stuckTitle],
    stuckWhy: [stuckText],
    again: [againButton],
    none: [],
  };
  var showingNone = null;  // the list's "none" row while it shows
  // A word given as null is a missing one: the text shown stays.
  state.say = function (given) {
    Object.keys(given || {}).forEach(function (key) {
      if (given[key] !== null && given[key] !== undefined) words[key] = given[key];
    });
    Object.keys(wordPlaces).forEach(function (key) {
      wordPlaces[key].forEach(function (element) {
        setText(element, String(words[key]));
      });
    });
    setAttribute(commentButton, 'aria-label', String(words.comments));
    setAttribute(closeButton, 'aria-label', String(words.close));
    if (showingNone) setText(showingNone, String(words.none));
  };
  state.say({});

  var site = null;
  try {
    site =
      corvantelMediaSites().find(function (s) {
        return s.match();
      }) || null;
  } catch (e) {
    site = null;
  }
  // Every call into the site's reader goes through here: a site that changed its pages makes a
  // part of the player show nothing, never the player fail.
  function ask(method) {
    if (!site || typeof site[method] !== 'function') return undefined;
    try {
      return site[method].apply(site, Array.prototype.slice.call(arguments, 1));
    } catch (e) {
      return undefined;
    }
  }
  function item() {
    return state.front && state.front.isConnected ? ask('root', state.front) || null : null;
  }

  // The page's own scroll bars and overscroll go while the player shows.
  var pageStyle = document.createElement('style');
  pageStyle.textContent =
    'html,body{overscroll-behavior:none}' +
    'html[data-corvantel-player],html[data-corvantel-player] *' +
    '{scrollbar-width:none!important;overscroll-behavior:none!important}' +
    'html[data-corvantel-player]::-webkit-scrollbar,html[data-corvantel-player] ::-webkit-scrollbar' +
    '{width:0!important;height:0!important}' +
    'html[data-corvantel-bars]{overflow:hidden!important}';
  function placePageStyle() {
    if (!pageStyle.isConnected) (document.head || root).appendChild(pageStyle);
  }
  placePageStyle();
  // WebKitGTK 2.50 keeps the page's own classic scroll bar (GTK_OVERLAY_SCROLLING=0) as it was
  // made: a change of the root's scroll-bar style alone leaves the bar, and the width it takes, in
  // place. Taking the root's overflow away for one forced layout drops the bar, and the next layout
  // makes it anew from the style then in force; the scroll position stays. Called after each
  // change of that style; it can go once WebKit reads the style of a bar again when it changes.
  function remakePageScrollBar() {
    placePageStyle();
    toggle(root, 'data-corvantel-bars', true);
    void root.offsetWidth;
    toggle(root, 'data-corvantel-bars', false);
  }

  // --- sound ---
  var heard = new WeakSet();
  function hear(video) {
    if (!heard.has(video)) {
      heard.add(video);
      var proto = Object.getPrototypeOf(video);
      var own = null;
      for (var p = proto; p && !own; p = Object.getPrototypeOf(p)) own = Object.getOwnPropertyDescriptor(p, 'muted');
      if (own && own.get && own.set) {
        Object.defineProperty(video, 'muted', {
          configurable: true,
          get: function () {
            return own.get.call(video);
          },
          set: function (value) {
            own.set.call(video, state.focus ? !state.sound : value);
          },
        });
      }
    }
    video.muted = !state.sound;
  }
  function flipSound() {
    state.sound = !state.sound;
    storeSound();
    if (state.front) state.front.muted = !state.sound;
    mark();
  }

  // --- buttons ---
  // Drawn only when it changes: mark runs on every play and pause of the page.
  var playDrawn = null;
  function mark() {
    var front = state.front;
    var shows = !front || front.paused ? 'play' : 'pause';
    if (shows !== playDrawn) {
      playDrawn = shows;
      playButton.textContent = '';
      playButton.appendChild(icon(shows));
    }
    toggle(host, 'data-paused', !!front && front.paused);
    toggle(soundButton, 'data-off', !state.sound);
  }

  // --- drawing ---
  var drawn = null;
  var drawnTime = 0;
  var dirty = true;
  var lastFrameCallback = 0;
  var frameCallbacks = typeof HTMLVideoElement !== 'undefined' && 'requestVideoFrameCallback' in HTMLVideoElement.prototype;
  var shown = null;
  var stepTurning = 0;
  var stepLock = 0;
  var waitingSince = 0;
  var heldNow = false;

  function draw(canvas, video) {
    var boxWidth = stage.clientWidth || innerWidth;
    var boxHeight = stage.clientHeight || innerHeight;
    var scale = Math.min(window.devicePixelRatio || 1, 1.5);
    var vw = video.videoWidth;
    var vh = video.videoHeight;
    if (vw && vh) scale = Math.min(scale, 1 / Math.min(boxWidth / vw, boxHeight / vh));
    var width = Math.max(1, Math.round(boxWidth * scale));
    var height = Math.max(1, Math.round(boxHeight * scale));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    var context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    if (vw && vh) {
      var fit = Math.min(width / vw, height / vh);
      try {
        context.drawImage(video, (width - vw * fit) / 2, (height - vh * fit) / 2, vw * fit, vh * fit);
      } catch (e) {}
    }
  }
  function seekTrack() {
    var video = state.front;
    var share = video && video.duration > 0 ? video.currentTime / video.duration : 0;
    trackFill.style.transform = 'scaleX(' + Math.min(1, Math.max(0, share || 0)) + ')';
  }
  state.redraw = function () {
    dirty = true;
  };
  state.inSight = function (element) {
    var box = element.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight && box.width > 0;
  };

  // Only the video in front is listened to; its listeners move with it.
  var listened = null;
  function markDirty() {
    dirty = true;
  }
  function onFrame() {
    if (listened !== this) return;
    dirty = true;
    lastFrameCallback = now();
    this.requestVideoFrameCallback(onFrame.bind(this));
  }
  function listen(video) {
    if (listened === video) return;
    if (listened) {
      ['play', 'seeked', 'resize', 'loadeddata'].forEach(function (name) {
        listened.removeEventListener(name, markDirty);
      });
      listened.removeEventListener('timeupdate', seekTrack);
    }
    listened = video;
    if (!video) return;
    ['play', 'seeked', 'resize', 'loadeddata'].forEach(function (name) {
      video.addEventListener(name, markDirty);
    });
    video.addEventListener('timeupdate', seekTrack);
    if (frameCallbacks) video.requestVideoFrameCallback(onFrame.bind(video));
  }
  function frameDue(video) {
    if (document.hidden || heldNow) return false;
    if (dirty || video !== drawn) return true;
    if (video.paused || video.currentTime === drawnTime) return false;
    return !frameCallbacks || now() - lastFrameCallback > 1000;
  }
  function note(video) {
    shown = { video: video, source: video.currentSrc, path: location.pathname, settle: now() + SETTLE_MS };
  }

  // --- showing a video ---
  var awaited = null;
  state.show = function (video, slide) {
    if (slide === undefined) slide = 1;
    if (video === state.front) return;
    if (video.readyState < 2 && awaited !== video) {
      awaited = video;
      var go = function () {
        video.removeEventListener('loadeddata', go);
        video.removeEventListener('playing', go);
        if (awaited !== video) return;
        awaited = null;
        state.show(video, slide);
      };
      video.addEventListener('loadeddata', go);
      video.addEventListener('playing', go);
      return;
    }
    // Whatever comes in front now was asked for last: an earlier wait's late frame must not take
    // its place.
    awaited = null;
    var old = state.front;
    state.front = video;
    listen(video);
    describe();
    hear(video);
    var sameSource = old && old.currentSrc && old.currentSrc === video.currentSrc;
    if (!old || slide === 0 || !state.focus || sameSource) {
      note(video);
      dirty = true;
      mark();
      return;
    }
    if (commentsOpen) state.refreshComments();
    if (video.currentTime > 0.5) video.currentTime = 0;
    slideIn(video);
    mark();
  };
  function slideIn(video) {
    note(video);
    var from = canvases[current];
    current = 1 - current;
    var to = canvases[current];
    draw(to, video);
    drawn = video;
    dirty = false;
    var height = stage.clientHeight || innerHeight;
    var way = state.way;
    var reduced = matchMedia('(prefers-reduced-motion: reduce)').matches;
    [from, to].forEach(function (c) {
      c.style.transition = 'none';
    });
    to.style.transform = 'translateY(' + way * height + 'px)';
    from.style.transform = 'translateY(0)';
    void to.offsetHeight;
    var timing = reduced ? 'none' : 'transform ' + SLIDE_MS + 'ms cubic-bezier(0.45, 0, 0.2, 1)';
    [from, to].forEach(function (c) {
      c.style.transition = timing;
    });
    to.style.transform = 'translateY(0)';
    from.style.transform = 'translateY(' + -way * height + 'px)';
    state.way = 1;
  }

  // --- the frame loop ---
  function frame() {
    if (state.focus) {
      var video = shown && shown.video;
      var blank = !video || video.readyState < 2;
      toggle(host, 'data-loading', blank);
      var waiting = blank && state.playing && !heldNow;
      if (waiting && !waitingSince) waitingSince = now();
      if (!waiting) waitingSince = 0;
      toggle(host, 'data-stuck', !!waitingSince && now() - waitingSince > STUCK_MS);
      var front = state.front;
      if (front && shown && front === shown.video && (front.currentSrc !== shown.source || location.pathname !== shown.path)) {
        if (now() < shown.settle || (front.currentSrc === shown.source && now() > stepTurning)) {
          note(front);
        } else if (front.readyState >= 2 && front.currentTime < 1.5) {
          slideIn(front);
          seekTrack();
        }
      } else if (front && front.readyState >= 2 && frameDue(front)) {
        draw(canvases[current], front);
        drawn = front;
        drawnTime = front.currentTime;
        dirty = false;
        seekTrack();
      }
    } else {
      // The ring is a mark of the player shown: held without focus, the pane shows alone.
      waitingSince = 0;
      toggle(host, 'data-stuck', false);
      toggle(host, 'data-loading', false);
    }
    requestAnimationFrame(frame);
  }
  document.addEventListener('visibilitychange', function () {
    waitingSince = 0;
    dirty = true;
  });

  // --- stepping the site's list ---
  function scroller(from) {
    for (var up = from && from.parentElement; up; up = up.parentElement) {
      if (up.scrollHeight > up.clientHeight + 10) {
        var overflow = getComputedStyle(up).overflowY;
        if (overflow === 'auto' || overflow === 'scroll') return up;
      }
    }
    return document.scrollingElement || root;
  }
  function step(way) {
    var front = state.front;
    if (now() < stepLock || !front) return;
    stepLock = now() + STEP_LOCK_MS;
    stepTurning = now() + TURNING_MS;
    state.way = way;
    var listElement = scroller(front);
    var top = front.getBoundingClientRect().top;
    var best = null;
    Array.from(listElement.querySelectorAll('video')).forEach(function (v) {
      var distance = v.getBoundingClientRect().top - top;
      if (distance * way > 40 && (best === null || Math.abs(distance) < Math.abs(best))) best = distance;
    });
    var by = best !== null ? best : way * listElement.clientHeight;
    listElement.scrollBy({ top: by, behavior: 'smooth' });
    setTimeout(function () {
      if (!state.playing) return;
      var media = Array.from(document.querySelectorAll('video'));
      if (media.some(function (v) { return !v.paused; })) return;
      var box = listElement === document.scrollingElement ? { top: 0, height: innerHeight } : listElement.getBoundingClientRect();
      var middle = box.top + box.height / 2;
      var nearest = null;
      var nearestDistance = Infinity;
      media.forEach(function (v) {
        var b = v.getBoundingClientRect();
        var d = Math.abs(b.top + b.height / 2 - middle);
        if (d < nearestDistance) {
          nearest = v;
          nearestDistance = d;
        }
      });
      if (nearest) nearest.play().catch(function () {});
    }, LANDING_MS);
  }

  // --- wheel, pointer and keys ---
  var wheelSum = 0;
  var wheelLast = 0;
  var wheelDone = false;
  stage.addEventListener(
    'wheel',
    function (event) {
      event.preventDefault();
      event.stopPropagation();
      var t = now();
      if (t - wheelLast > WHEEL_QUIET_MS) {
        wheelSum = 0;
        wheelDone = false;
      }
      wheelLast = t;
      if (wheelDone) return;
      wheelSum += event.deltaY;
      if (Math.abs(wheelSum) >= WHEEL_STEP) {
        wheelDone = true;
        step(wheelSum > 0 ? 1 : -1);
      }
    },
    { passive: false }
  );
  ['click', 'dblclick', 'pointerdown', 'pointerup', 'mousedown', 'mouseup', 'contextmenu', 'wheel'].forEach(function (name) {
    host.addEventListener(name, function (event) {
      event.stopPropagation();
    });
  });
  var awakeTimer = 0;
  shadow.addEventListener('pointermove', function () {
    toggle(host, 'data-awake', true);
    clearTimeout(awakeTimer);
    awakeTimer = setTimeout(function () {
      toggle(host, 'data-awake', false);
    }, AWAKE_MS);
  });
  function playOrPause() {
    var front = state.front;
    if (!front) return;
    if (front.paused) front.play().catch(function () {});
    else front.pause();
  }
  stage.addEventListener('click', playOrPause);
  playButton.addEventListener('click', playOrPause);
  soundButton.addEventListener('click', flipSound);
  track.addEventListener('click', function (event) {
    var front = state.front;
    if (!front || !(front.duration > 0)) return;
    var box = track.getBoundingClientRect();
    front.currentTime = ((event.clientX - box.left) / box.width) * front.duration;
  });

  var keyMap = {
    ArrowDown: function () {
      step(1);
    },
    PageDown: function () {
      step(1);
    },
    ArrowUp: function () {
      step(-1);
    },
    PageUp: function () {
      step(-1);
    },
    ' ': playOrPause,
    k: playOrPause,
    m: flipSound,
    l: pressLike,
    c: toggleComments,
    Escape: function () {
      state.closeComments();
    },
  };
  function onKey(event) {
    if (!event || typeof event.type !== 'string' || !event.type.startsWith('key')) return false;
    if (!state.focus || !Object.prototype.hasOwnProperty.call(keyMap, event.key)) return false;
    if (event.metaKey || event.ctrlKey || event.altKey) return false;
    event.preventDefault();
    if (event.type === 'keydown' && !event.repeat) keyMap[event.key]();
    return true;
  }
  if (pageGlobal('__corvantelMediaHooked')) {
    window.__corvantelMediaInput = onKey;
  } else {
    ['keydown', 'keyup', 'keypress'].forEach(function (name) {
      window.addEventListener(
        name,
        function (event) {
          if (onKey(event)) event.stopImmediatePropagation();
        },
        true
      );
    });
  }

  // --- the site's own playback ---
  document.addEventListener(
    'play',
    function (event) {
      var media = event.target;
      if (!(media instanceof HTMLMediaElement)) return;
      if (!state.playing) {
        media.pause();
        return;
      }
      if (media instanceof HTMLVideoElement) state.show(media);
      mark();
    },
    true
  );
  document.addEventListener('pause', mark, true);

  // --- layout ---
  var wide = null;
  var stillTimer = 0;
  function fit() {
    var width = host.clientWidth || innerWidth;
    var nowWide = width >= WIDE_PX;
    if (nowWide !== wide) {
      wide = nowWide;
      toggle(host, 'data-still', true);
      toggle(host, 'data-wide', nowWide);
      clearTimeout(stillTimer);
      stillTimer = setTimeout(function () {
        toggle(host, 'data-still', false);
      }, 60);
    }
    dirty = true;
  }
  if (typeof ResizeObserver === 'function') {
    var observer = new ResizeObserver(fit);
    observer.observe(host);
    observer.observe(stage);
  }
  window.addEventListener('resize', fit);

  // --- likes ---
  var likedDrawn = null;
  function tally() {
    var it = item();
    var siteLike = it ? ask('likeButton', it) : null;
    var siteComment = it ? ask('commentButton', it) : null;
    likeButton.style.display = siteLike ? '' : 'none';
    commentButton.style.display = siteComment ? '' : 'none';
    if (siteLike) {
      var liked = !!ask('liked', it);
      if (liked !== likedDrawn) {
        likedDrawn = liked;
        likeIcon.textContent = '';
        likeIcon.appendChild(icon(liked ? 'heartFill' : 'heart'));
        likeButton.setAttribute('aria-pressed', liked ? 'true' : 'false');
      }
      setText(likeCount, String(ask('likeCount', it) || ''));
    }
    if (siteComment) {
      var count = String(ask('commentCount', it) || '');
      setText(commentCount, count);
      setText(panelTotal, count);
    }
  }
  function pressLike() {
    var it = item();
    var button = it ? ask('likeButton', it) : null;
    if (!button) return;
    button.click();
    setTimeout(tally, 400);
    setTimeout(tally, 1200);
  }
  likeButton.addEventListener('click', pressLike);

  // --- info ---
  var infoKey = null;
  var infoVideo = null;
  var readings = 0;
  var settled = false;
  var musicDrawn = '';
  function clean(value, limit) {
    var t = String(value || '')
      .replace(/[ \t]+/g, ' ')
      .replace(/\s*\n\s*(\n\s*)+/g, '\n')
      .trim();
    return Array.from(t).slice(0, limit).join('');
  }
  function describe() {
    var video = state.front;
    var key = video ? location.pathname + '#' + video.currentSrc : null;
    if (video !== infoVideo || key !== infoKey) {
      infoVideo = video;
      infoKey = key;
      readings = 0;
      settled = false;
      toggle(captionLine, 'data-open', false);
    }
    var it = item();
    if (!it || settled || readings >= 6) return;
    readings++;
    var found = ask('info', it) || {};
    var handle = clean(found.handle, LIMITS.handle);
    var name = clean(found.name, LIMITS.name);
    var caption = clean(found.caption, LIMITS.caption);
    var music = clean(found.music, LIMITS.music);
    if (name === handle) name = '';
    setText(handleLine, handle);
    setText(nameLine, name);
    setText(captionLine, caption);
    var avatar = String(found.avatar || '');
    var safe = /^https:/i.test(avatar) ? avatar : '';
    if (safe) {
      if (face.getAttribute('src') !== safe) face.src = safe;
    } else if (face.hasAttribute('src')) {
      face.removeAttribute('src');
    }
    if (music !== musicDrawn) {
      musicDrawn = music;
      musicLine.textContent = '';
      if (music) {
        musicLine.appendChild(icon('music'));
        make('span', '', musicLine).textContent = music;
      }
    }
    toggle(info, 'data-has', !!(handle || caption));
    if (readings >= 3 && handle && (caption || music)) settled = true;
  }
  captionLine.addEventListener('click', function (event) {
    event.stopPropagation();
    toggle(captionLine, 'data-open', !captionLine.hasAttribute('data-open'));
  });

  // --- comments ---
  var commentsOpen = false;
  var commentsTimer = 0;
  var commentReadings = 0;
  var commentsShown = null;
  function readComments() {
    var siteList = ask('commentList');
    if (siteList && commentReadings < 3) ask('more', siteList);
    commentReadings++;
    var found = siteList ? ask('comments', siteList) || [] : [];
    var written = JSON.stringify(found);
    if (found.length && written === commentsShown) return;
    commentsShown = written;
    list.textContent = '';
    showingNone = null;
    if (!found.length) {
      if (siteList) showingNone = make('div', 'none', list);
      else make('div', 'ring', list);
      state.say({});
      return;
    }
    found.slice(0, 300).forEach(function (comment) {
      var row = make('div', 'row', list);
      var address = String(comment.avatar || '');
      if (address) {
        var img = make('img', '', row);
        img.referrerPolicy = 'no-referrer';
        img.alt = '';
        img.src = address;
      } else {
        make('div', 'blank', row);
      }
      var body = make('div', '', row);
      make('div', 'author', body).textContent = String(comment.author || '');
      var likes = String(comment.likes || '');
      if (likes && likes !== '0') {
        var line = make('div', 'likes', body);
        line.appendChild(icon('heart'));
        make('span', '', line).textContent = likes;
      }
      make('div', 'text', body).textContent = String(comment.text || '');
    });
  }
  function openComments() {
    var it = item();
    var button = it ? ask('commentButton', it) : null;
    if (button) button.click();
    commentsShown = null;
    commentReadings = 0;
    commentsOpen = true;
    toggle(host, 'data-comments', true);
    dirty = true;
    clearInterval(commentsTimer);
    commentsTimer = setInterval(readComments, 600);
    readComments();
  }
  state.closeComments = function () {
    if (!commentsOpen) return;
    commentsOpen = false;
    toggle(host, 'data-comments', false);
    dirty = true;
    clearInterval(commentsTimer);
    ask('closeComments');
  };
  state.refreshComments = function () {
    commentsShown = null;
    list.textContent = '';
    ask('closeComments');
    setTimeout(function () {
      if (!commentsOpen) return;
      var it = item();
      var button = it ? ask('commentButton', it) : null;
      if (button) button.click();
      commentReadings = 0;
      readComments();
    }, 700);
  };
  function toggleComments() {
    if (commentsOpen) state.closeComments();
    else openComments();
  }
  commentButton.addEventListener('click', toggleComments);
  closeButton.addEventListener('click', function () {
    state.closeComments();
  });
  list.addEventListener('scroll', function () {
    if (list.scrollHeight - list.scrollTop - list.clientHeight > 400) return;
    var siteList = ask('commentList');
    if (siteList) ask('more', siteList);
  });

  // --- modes ---
  state.setFocus = function (on) {
    on = !!on;
    if (on) dirty = true;
    var changed = on !== state.focus;
    state.focus = on;
    toggle(host, 'data-on', on);
    toggle(root, 'data-corvantel-player', on);
    if (changed) remakePageScrollBar();
    fit();
    mark();
  };
  state.hold = function (on) {
    if (heldNow && !on) dirty = true;
    heldNow = on;
    toggle(host, 'data-held', on);
    if (on) state.closeComments();
  };
  keepButton.addEventListener('click', function () {
    state.hold(false);
    state.playing = true;
    if (state.front) state.front.play().catch(function () {});
    root.setAttribute('data-corvantel-resumed', '');
  });
  againButton.addEventListener('click', function () {
    location.reload();
  });

  // --- the watchdog ---
  setInterval(function () {
    if (!host.isConnected) root.appendChild(host);
    placePageStyle();
    if (!state.focus || document.hidden) return;
    tally();
    describe();
    var front = state.front;
    if (front && front.isConnected && !front.paused) return;
    var playing = Array.from(document.querySelectorAll('video')).find(function (v) {
      return !v.paused && state.inSight(v);
    });
    if (playing) state.show(playing);
  }, 500);

  root.appendChild(host);
  fit();
  mark();
  requestAnimationFrame(frame);
  return state;
}

function corvantelMedia(call) {
  call = call || {};
  var player = pageGlobal('__corvantelMedia');
  if (!player) {
    player = window.__corvantelMedia = mediaPlayer(call.icons || {}, 'corvantel-media-sound');
  }
  if (call.words) player.say(call.words);
  corvantelMediaAccount();
  var loading = pageGlobal('__corvantelMediaLoading');
  if (loading && loading.remove) loading.remove();
  player.playing = !!call.playing;
  player.setFocus(call.focus);
  player.hold(Boolean(call.held));
  var media = Array.from(document.querySelectorAll('video,audio'));
  if (!call.playing) {
    media.forEach(function (m) {
      m.pause();
    });
    return;
  }
  var front = player.front && player.front.isConnected ? player.front : media.find(player.inSight);
  if (!front) return;
  if (front instanceof HTMLVideoElement) player.show(front, 0);
  var started = front.play();
  if (started && started.catch) started.catch(function () {});
}

window.corvantelMedia = corvantelMedia;
window.corvantelMediaSites = corvantelMediaSites;
window.corvantelMediaAccount = corvantelMediaAccount;
})();

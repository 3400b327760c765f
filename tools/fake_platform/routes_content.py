"""Content family under /v1 on the API host, served from assets/api/*.json.

Lists page with "page"/"page_size" (defaults 1 and 20) and answer
{"data": [...], "meta": {"page", "page_size", "total", "has_next"}}; single
items answer {"data": {...}} or 404 {"error": "not_found"}. Every read except
GET /v1/projects/{id} needs "Authorization: Bearer <token>".

Modules may also append to platform.content_extenders (file, items) -> items
and platform.block_extenders (file, answer) -> answer (routes_home_demo.py).

Other modules (blog writes, for one) can change what is listed through state:
state["content_added"][file] (items shown first) and
state["content_deleted"][file] (ids hidden), file being e.g. "blog_posts.json".

Tunables for the benches (POST /state):
  content_generated          {} ; {"topics.json": N} lists N generated topics after the packed
                             ones ("生成专题 i" with a rotating theme word: heap overflow, SQL
                             injection, ...), so a client's search index can be made large.
                             Only "topics.json" is generated.
  content_default_page_size  20 ; the page size of a list read that asks for none (the topics
                             read asks for none, so the generated topics all come in one page).
"""

GENERATED_THEMES = ("heap overflow", "SQL injection", "format string", "kernel race", "XSS 反射",
                    "文件上传", "命令执行", "逆向分析", "weekly writeup", "登录绕过")


def _generated(platform, file):
    wanted = platform.state.get("content_generated") or {}
    count = int(wanted.get(file, 0) or 0) if isinstance(wanted, dict) else 0
    if file != "topics.json" or count <= 0:
        return []
    return [{"id": "gen-topic-%05d" % i,
             "name": "生成专题 %d %s lab" % (i, GENERATED_THEMES[i % len(GENERATED_THEMES)]),
             "description": "第 %d 个生成的专题：%s 的练习与复盘。" % (i, GENERATED_THEMES[(i // 10) % 10]),
             "article_count": 0} for i in range(count)]

FILTER_FIELDS = ("title", "name", "summary", "excerpt", "description", "content_md", "author")


def content_items(platform, file):
    """The items of one packed list file, with the additions and deletions in state."""
    try:
        data = platform.asset(file).get("data")
    except FileNotFoundError:
        data = []
    items = data if isinstance(data, list) else []
    added = platform.state.get("content_added", {}).get(file, [])
    deleted = set(platform.state.get("content_deleted", {}).get(file, []))
    out = list(added) + items + _generated(platform, file)
    for extend in getattr(platform, "content_extenders", []):
        out = extend(platform, file, out)
    return [i for i in out if not (isinstance(i, dict) and i.get("id") in deleted)]


def _int_arg(platform, request, key, default):
    raw = request.query.get(key)
    if raw is None or raw == "":
        return default
    try:
        return int(raw)
    except ValueError:
        platform.fail(400, "bad_request", detail="%s must be an integer" % key)


def _matches(item, needle):
    if not isinstance(item, dict):
        return False
    for field in FILTER_FIELDS:
        value = item.get(field)
        if isinstance(value, str) and needle in value.lower():
            return True
    tags = item.get("tags")
    if isinstance(tags, list):
        return any(isinstance(t, str) and needle in t.lower() for t in tags)
    return False


def _page(platform, request, items, default_size=20):
    default_size = int(platform.state.get("content_default_page_size", default_size) or default_size)
    page = max(1, _int_arg(platform, request, "page", 1))
    size = _int_arg(platform, request, "page_size", default_size)
    if size <= 0:
        size = default_size
    total = len(items)
    start = (page - 1) * size
    chunk = items[start:start + size]
    return platform.json_response({
        "data": chunk,
        "meta": {"page": page, "page_size": size, "total": total,
                 "has_next": start + size < total},
    })


def _keyword(request):
    return request.query.get("q", "").strip().lower()


def setup(platform):
    platform.default_state("content_generated", {})
    platform.default_state("content_default_page_size", 20)

    def lister(file, filters=()):
        async def handler(request):
            platform.require_token(request)
            items = content_items(platform, file)
            for key, field in filters:
                wanted = request.query.get(key, "").strip()
                if wanted:
                    items = [i for i in items if isinstance(i, dict) and i.get(field) == wanted]
            needle = _keyword(request)
            if needle:
                items = [i for i in items if _matches(i, needle)]
            return _page(platform, request, items)
        return handler

    def by_id(file, need_token=True):
        async def handler(request):
            if need_token:
                platform.require_token(request)
            wanted = request.match_info["id"]
            for item in content_items(platform, file):
                if isinstance(item, dict) and item.get("id") == wanted:
                    return platform.json_response({"data": item})
            platform.fail(404, "not_found")
        return handler

    def block(file):
        async def handler(request):
            platform.require_token(request)
            try:
                data = platform.asset(file)
            except FileNotFoundError:
                data = {"data": {}}
            for extend in getattr(platform, "block_extenders", []):
                data = extend(platform, file, data)
            return platform.json_response(data)
        return handler

    async def validate(request):
        token = platform.require_token(request)
        user = platform.user_for_token(token)
        return platform.json_response({"data": {
            "valid": True,
            "user_id": user.get("user_id", ""),
            "user_name": user.get("user_name", ""),
            "is_admin": bool(user.get("is_admin", False)),
        }})

    api = "api"
    platform.route(api, "GET", "/v1/questions", lister("questions.json"))
    platform.route(api, "GET", "/v1/topics", lister("topics.json"))
    platform.route(api, "GET", "/v1/resources", lister("resources.json", [("type", "type")]))
    platform.route(api, "GET", "/v1/articles", lister("articles.json", [("topic_id", "topic_id")]))
    platform.route(api, "GET", "/v1/blog/posts", lister("blog_posts.json", [("topic_id", "topic_id")]))
    platform.route(api, "GET", "/v1/blog/posts/{id}", by_id("blog_posts.json"))
    platform.route(api, "GET", "/v1/blog/topics", lister("blog_topics.json"))
    platform.route(api, "GET", "/v1/projects", lister("projects.json"))
    platform.route(api, "GET", "/v1/projects/{id}", by_id("projects.json", need_token=False))
    platform.route(api, "GET", "/v1/home/about", block("about.json"))
    platform.route(api, "GET", "/v1/home/hero", block("hero.json"))
    platform.route(api, "GET", "/v1/auth/validate", validate)

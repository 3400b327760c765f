"""The competition special page on the web host, for the client's full-window web view.

Web host (TLS, any method GET):

  /competition/special          the page (title "比赛专题 · 首页"): the links a web view
                                must handle, by element id: "second" (/competition/special/second),
                                "blank" (the second page as an absolute https address with
                                target="_blank": must load in the same view), "mail" (a mailto:
                                link: must be stopped and named), "custom" (a zldk-lab: link of a
                                custom scheme: must be stopped and named), and two iframes:
                                "blank-frame" (about:blank, filled by the page's script: may load)
                                and "res" (qrc:/assets/api/questions.json, the client's own
                                resources: must never load)
  /competition/special/second   the second page (title "比赛专题 · 赛程"), with a link "home" back

Set the setting "competition_special_url" to <web host>/competition/special to open it.
"""

from aiohttp import web

PAGE = """<!doctype html>
<html lang="zh"><head><meta charset="utf-8"><title>比赛专题 · 首页</title>
<style>
 body {{ margin: 0; min-height: 100vh; font-family: sans-serif; background: linear-gradient(160deg, #0f2a4a, #16476f); color: #eef4ff; }}
 header {{ padding: 56px 64px 24px; }}
 h1 {{ margin: 0 0 8px; font-size: 34px; }}
 p {{ color: #b9cbe6; }}
 nav a {{ display: inline-block; margin: 0 14px 14px 0; padding: 10px 18px; border-radius: 10px;
         background: rgba(255,255,255,.12); color: #fff; text-decoration: none; }}
 section {{ padding: 0 64px; }}
 iframe {{ width: 280px; height: 80px; border: 1px solid rgba(255,255,255,.3); border-radius: 8px; margin-right: 12px; }}
</style></head>
<body>
<header><h1>ZeltoLab 攻防赛 · 比赛专题</h1><p>赛程、榜单与公告聚合入口</p></header>
<section>
<nav>
<a id="second" href="/competition/special/second">赛程安排</a>
<a id="blank" href="{second}" target="_blank">新窗口打开赛程</a>
<a id="mail" href="mailto:contest@zeltolab.example">联系组委会</a>
<a id="custom" href="zldk-lab://open?room=final">打开客户端房间</a>
</nav>
<iframe id="blank-frame" src="about:blank"></iframe>
<iframe id="res" src="qrc:/assets/api/questions.json"></iframe>
</section>
<script>
 const f = document.getElementById('blank-frame');
 function fill() {{ const d = f.contentDocument; if (d && d.body) d.body.innerText = '空白框架已填充'; }}
 fill();
 f.addEventListener('load', fill);
</script>
</body></html>
"""

SECOND = """<!doctype html>
<html lang="zh"><head><meta charset="utf-8"><title>比赛专题 · 赛程</title></head>
<body style="font-family: sans-serif; padding: 48px 64px;">
<h1>赛程安排</h1><p>初赛 · 复赛 · 决赛</p>
<a id="home" href="/competition/special">返回专题首页</a>
</body></html>
"""


def setup(platform):
    async def page(request):
        second = "https://%s/competition/special/second" % request.host
        return web.Response(text=PAGE.format(second=second), content_type="text/html", charset="utf-8")

    async def second(_request):
        return web.Response(text=SECOND, content_type="text/html", charset="utf-8")

    platform.route("web", "GET", "/competition/special", page)
    platform.route("web", "GET", "/competition/special/second", second)

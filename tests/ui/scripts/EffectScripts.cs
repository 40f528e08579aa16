using Engine;
using Vantor.Kandu.Effect;
using Vantor.Kandu.Shader;

namespace Zelk.Tarvo.UiTest {

// A gem flashes; an icon and a raw image play frame animations, whose end the script hears.
public static class EffectScripts {
    static int done;
    static ImageFlashEffect flash;

    public static string Start(GameObject gem, GameObject icon, Sprite frames, GameObject raw, Texture2D tex) {
        done = 0;
        flash = new ImageFlashEffect(gem);
        var same = flash.StartEffect();
        ShaderUtils.SetUVFramesShader4Image(icon, frames, 64, 32, 10, 0.1f, 2, () => done += 1);
        ShaderUtils.SetUVFramesShader4RawImage(raw, tex, 8, 8, 2, 0.5f);
        ShaderUtils.ReplayUVFrames(icon, 1, () => done += 10);
        return same == flash ? "ok" : "StartEffect gave another object";
    }

    public static int Stop() {
        flash.StopEffect();
        return done;
    }
}

}

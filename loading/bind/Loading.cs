// Script-side declarations of the loading layer that have no host members.
namespace Vantor.Kandu.Loading {
    public enum ResSourceType { Unresolved = 0, Streaming = 1, Local = 2, Web = 3 }
}
